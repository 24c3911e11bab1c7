#pragma once
// Unit OrvAsaDS: the query and stored-procedure datasets over the SQL Anywhere cursor.
#include "base/OrvBasDS.h"
#include "sqlanywhere/OrvAsa.h"

namespace orv {

// The query dataset over a TAsaSQL.
class TAsaCustomDataset : public TOrvaneCustomDataset {
  VCL_CLASS(TAsaCustomDataset, TOrvaneCustomDataset)

  static TAsaCustomDataset* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaCustomDataset(AOwner));
  }

  // Runs SQL with the framework's parameters on a dataset of its own, linked to this one's
  // session, which the caller receives and frees when ResultSet is given (the statement is then
  // opened), else the statement is executed; the rows it touched. Activity flag 4 holds the
  // session meanwhile.
  vcl::Integer PSExecuteStatement(const vcl::String& ASQL, vcl::TParams* AParams,
                                  vcl::TDataSet** ResultSet = nullptr) override;
  // Numbered records need the session's row counts.
  bool IsSequenced() override;

  // The cursor's type at its next open; another value needs an inactive dataset.
  TAsaCursorType GetCursorType() const;
  void SetCursorType(TAsaCursorType Value);
  TAsaCursorType CursorType() const { return GetCursorType(); }

protected:
  explicit TAsaCustomDataset(vcl::TComponent* AOwner) : TOrvaneCustomDataset(AOwner) {}

  TOrvaneSQL* CreateOrvaneSQL() override;
  void RecBufToField(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, void* FieldBuf) override;
  void FieldToRecBuf(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, const void* FieldBuf) override;
  vcl::Integer RecBufFieldSize(TOrvaneFieldDef* FieldDef) override;
  // The primary-key columns of the table named by the one host variable, of the owner the SQL
  // text names for its first table when it names one.
  void QueryUniqueFields(vcl::String& Value) override;
  // Binary columns carry their length: their fields hold varying bytes.
  void InternalInitFieldDefs() override;
};

// The palette's query component.
class TAsaDataset : public TAsaCustomDataset {
  VCL_CLASS(TAsaDataset, TAsaCustomDataset)

  static TAsaDataset* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaDataset(AOwner));
  }

protected:
  explicit TAsaDataset(vcl::TComponent* AOwner) : TAsaCustomDataset(AOwner) {}
};

// The stored-procedure dataset over a TAsaSQL.
class TAsaCustomStoredProc : public TOrvaneCustomStoredProc {
  VCL_CLASS(TAsaCustomStoredProc, TOrvaneCustomStoredProc)

  static TAsaCustomStoredProc* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaCustomStoredProc(AOwner));
  }

  bool IsSequenced() override;

protected:
  explicit TAsaCustomStoredProc(vcl::TComponent* AOwner) : TOrvaneCustomStoredProc(AOwner) {}

  TOrvaneSQL* CreateOrvaneSQL() override;
  void RecBufToField(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, void* FieldBuf) override;
  void FieldToRecBuf(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, const void* FieldBuf) override;
  vcl::Integer RecBufFieldSize(TOrvaneFieldDef* FieldDef) override;
  vcl::String QuerySPParamList(const vcl::String& Owner) override;
  void BuildSPCallStatement(const vcl::String& ResultParam, const vcl::String& Arguments) override;
  void InternalInitFieldDefs() override;
  // An opened procedure whose outputs come before its result set is described after its open.
  void GetCursor(bool IsQuery) override;
  // Whether the procedure's text names an output parameter before its RESULT clause; false
  // when it cannot be read.
  bool SPNeedsLateDescribe();
};

// The palette's stored-procedure component.
class TAsaStoredProc : public TAsaCustomStoredProc {
  VCL_CLASS(TAsaStoredProc, TAsaCustomStoredProc)

  static TAsaStoredProc* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaStoredProc(AOwner));
  }

protected:
  explicit TAsaStoredProc(vcl::TComponent* AOwner) : TAsaCustomStoredProc(AOwner) {}
};

// The unit's initialisation and finalisation: the form files' classes of its components.
void OrvAsaDSInitialization();
void OrvAsaDSFinalization();

namespace OrvAsaDS {
// The unit's registration: TAsaDataset and TAsaStoredProc on the palette page "Orvane".
void Register();
} // namespace OrvAsaDS

} // namespace orv
