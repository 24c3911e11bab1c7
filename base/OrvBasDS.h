#pragma once
// The dataset's database error and its messages, the parameters that hold a dataset's host
// variables, and the dataset over a cursor.
#include "base/OrvBase.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Format.h"

namespace vcl {
class TField;
class TStream;
} // namespace vcl

namespace orv {

// A cursor failure that a dataset reports, with the database's code.
class EOrvaneDatasetError : public vcl::EDatabaseError {
public:
  // Reserved is ignored.
  EOrvaneDatasetError(const vcl::String& Msg, vcl::Integer ErrorCode, vcl::Integer Reserved = 0);

  vcl::Integer ErrorCode() const { return FErrorCode; }

  vcl::String ClassName() const override { return u"EOrvaneDatasetError"; }
  [[noreturn]] void Raise() const override { throw *this; }
  vcl::Exception* Clone() const override { return new EOrvaneDatasetError(*this); }

protected:
  vcl::Integer FErrorCode;
};

// Raises EOrvaneDatasetError for a negative code; 0 and above (warnings) pass.
void OrvaneCheckError(const vcl::String& Msg, vcl::Integer Code);

extern const vcl::TResStringRec SOrvEmptySQLStatement;
extern const vcl::TResStringRec SOrvDataSetPrepared;
extern const vcl::TResStringRec SOrvRowChanged;
extern const vcl::TResStringRec SOrvFieldUndefinedType;
extern const vcl::TResStringRec SOrvNoStoredProcName;
extern const vcl::TResStringRec SOrvTooManyResultProcParams;
extern const vcl::TResStringRec SOrvStoredProcCompleted;
extern const vcl::TResStringRec SOrvNoParameterType;
extern const vcl::TResStringRec SOrvStoredProcRefresh;
extern const vcl::TResStringRec SOrvNoFieldAccess;
extern const vcl::TResStringRec SOrvNoMissingOrderBy;
extern const vcl::TResStringRec SOrvInvalidProcName;
extern const vcl::TResStringRec SOrvInvalidProcParamName;

// ---------------------------------------------------------------------------------------------
// Parameters

// The role of a parameter. Input values are those of a role below optOutput; output values are
// read back from optInputOutput on.
enum TOrvaneParamType : uint8_t { optUnknown, optInput, optInputOutput, optOutput, optResult };
// "optUnknown" ... "optResult".
const vcl::TEnumInfo& TOrvaneParamTypeInfo();

// The data kinds of a parameter, otUnknown to otBlob (never a wide kind), and the kinds that
// LoadFromFile and LoadFromStream take, otMemo and otBlob.
using TOrvaneParamDataType = TOrvaneFieldTypes;
using TOrvaneParamBlobType = TOrvaneFieldTypes;
// "otUnknown" ... "otBlob".
const vcl::TEnumInfo& TOrvaneParamDataTypeInfo();

class TOrvaneParams;

// One named value with its data kind, its role and two flags: IsNull, and Bound (a value was
// given explicitly; master-detail links fill only parameters without it).
class TOrvaneParam : public vcl::TPersistent {
  VCL_CLASS(TOrvaneParam, vcl::TPersistent)

  // Joins AParamList when it is not nil; untyped, unbound, not NULL, role optUnknown, value 0.
  static TOrvaneParam* Create(TOrvaneParams* AParamList, const vcl::String& AParamName) {
    return vcl::Construct(new TOrvaneParam(AParamList, AParamName));
  }
  // Leaves the list.
  void Destroy() override;

  // From a parameter (AssignParam), a field (AssignField), a string list (its text as a memo)
  // or an object that saves itself into a stream (its bytes as a blob).
  void Assign(vcl::TPersistent* Source) override;
  // Kind, value, flags, name and alias of Param; its role only while this one has none. Binary
  // and blob values arrive as byte arrays.
  void AssignParam(TOrvaneParam* Param);
  // Name, alias and value of a (master) field; an untyped parameter takes the field's type,
  // the value of a bytes or blob field its bytes as a blob. Bound afterwards.
  void AssignField(vcl::TField* Field);
  // Value for the field: NULL when the field is NULL. Bound afterwards; the name stays.
  void AssignFieldValue(vcl::TField* Field, const vcl::Variant& Value);
  // NULL: the value becomes the integer 0; kind, names and Bound stay.
  void Clear();
  void LoadFromFile(const vcl::String& FileName, TOrvaneParamBlobType BlobType);
  // The whole stream, from position 0, becomes the value as a byte array of kind BlobType.
  void LoadFromStream(vcl::TStream* Stream, TOrvaneParamBlobType BlobType);
  // The Size bytes at Buffer as a blob.
  void SetBlobData(const void* Buffer, vcl::Integer Size);
  // The stored form of the value (the parameter list's "Data"): the number of bytes the value
  // of the parameter's kind takes, before the list's cut, and those bytes, written into a
  // Buffer of at least that size. SOrvFieldUndefinedType for otUnknown and unknown kinds.
  vcl::Integer GetDataSize() const;
  void GetData(void* Buffer) const;
  // The value from Size stored bytes of the parameter's current kind, through the kind's typed
  // setter: texts end at their first zero byte or after Size bytes, binary kinds take all Size
  // bytes. A Size below what a number, date or Boolean takes raises a database error.
  void SetData(const void* Buffer, vcl::Integer Size);
  // As above for a buffer of unknown size: texts end at their zero byte, numbers take their
  // size; binary kinds, whose length only the size gives, raise a database error.
  void SetData(const void* Buffer);
  // Same type code, equal values, exactly equal names, same kind, flags and role.
  bool IsEqual(const TOrvaneParam* Param) const;

  // Typed accessors: every setter binds the parameter, clears IsNull and sets its own kind.
  // The getters convert the stored value and raise the Variant's conversion errors.
  vcl::String AsBinary() const { return GetAsString(); }
  void SetAsBinary(const vcl::String& Value);
  vcl::TBytes AsBlob() const { return GetAsBytes(); }
  void SetAsBlob(const vcl::TBytes& Value);
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value);
  double AsCurrency() const { return GetAsFloat(); }
  // A double, as AsFloat, of kind otCurrency.
  void SetAsCurrency(double Value);
  vcl::TDateTime AsDate() const { return GetAsDateTime(); }
  // Only the day: time 0.
  void SetAsDate(vcl::TDateTime Value);
  vcl::TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(vcl::TDateTime Value);
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value);
  vcl::Integer AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(vcl::Integer Value);
  vcl::Integer AsSmallInt() const { return GetAsInteger(); }
  void SetAsSmallInt(vcl::Integer Value) { SetAsInteger(Value); }
  vcl::String AsMemo() const { return GetAsMemo(); }
  void SetAsMemo(const vcl::String& Value);
  vcl::String AsString() const { return GetAsString(); }
  void SetAsString(const vcl::String& Value);
  vcl::TDateTime AsTime() const { return GetAsDateTime(); }
  // Only the time of day, on 1899-12-30.
  void SetAsTime(vcl::TDateTime Value);
  vcl::Integer AsWord() const { return GetAsInteger(); }
  void SetAsWord(vcl::Integer Value) { SetAsInteger(Value); }

  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  TOrvaneParamDataType DataType() const { return FDataType; }
  // Drops the value (it becomes the integer 0); IsNull and Bound stay.
  void SetDataType(TOrvaneParamDataType Value);
  bool IsNull() const { return FNull; }
  const vcl::String& Name() const { return FName; }
  void SetName(const vcl::String& Value) { FName = Value; }
  TOrvaneParamType ParamType() const { return FParamType; }
  void SetParamType(TOrvaneParamType Value) { FParamType = Value; }
  const vcl::String& Alias() const { return FAlias; }
  void SetAlias(const vcl::String& Value) { FAlias = Value; }
  // The value as text. Writing converts the text to the kind (an untyped parameter becomes
  // otString); a text that does not convert gives 0, without an error.
  vcl::String Text() const { return GetAsString(); }
  void SetText(const vcl::String& Value);
  // Binary and blob values as byte arrays; NULL as Null (Empty when the value was Empty).
  vcl::Variant Value() const { return GetAsVariant(); }
  // An untyped parameter takes the kind of the Variant; Empty leaves it unbound.
  void SetValue(const vcl::Variant& Value) { SetAsVariant(Value); }
  TOrvaneParams* ParamList() const { return FParamList; }

  vcl::String GetAsString() const;
  vcl::String GetAsMemo() const;
  vcl::Integer GetAsInteger() const;
  double GetAsFloat() const;
  bool GetAsBoolean() const;
  // 0 for a NULL parameter.
  vcl::TDateTime GetAsDateTime() const;
  // The bytes of the stored value: an array's elements, the bytes an interface value gives,
  // the UTF-16 code units of wide text, the bytes of 8-bit text or of a scalar as it lies in
  // the Variant.
  vcl::TBytes GetAsBytes() const;
  vcl::Variant GetAsVariant() const;
  void SetAsVariant(const vcl::Variant& Value);

protected:
  TOrvaneParam(TOrvaneParams* AParamList, const vcl::String& AParamName);
  // A field takes the stored value itself (NULL when the parameter is NULL).
  void AssignTo(vcl::TPersistent* Dest) override;

  TOrvaneParams* FParamList = nullptr;
  vcl::String FName;
  vcl::String FAlias;
  TOrvaneParamDataType FDataType = otUnknown;
  vcl::Variant FValue;
  bool FNull = false;
  bool FBound = false;
  TOrvaneParamType FParamType = optUnknown;

private:
  // Bound and not NULL.
  void InitValue();
  // What every typed setter does: InitValue, then the kind and the value.
  void SetTypedValue(TOrvaneParamDataType Kind, vcl::Variant Value);
  // The value as a byte array; Null when there are no bytes.
  vcl::Variant GetAsByteArray() const;
  // The whole stored form of the value (GetDataSize bytes).
  vcl::TBytes EncodeValue() const;
  [[noreturn]] void UndefinedType() const;

  friend class TOrvaneParams;
};

// The ordered list of a dataset's parameters; it owns them. An entry whose name occurs earlier
// in the list stands for the first parameter of that name: every walk through GetParam sees
// that one at each of their positions.
class TOrvaneParams : public vcl::TPersistent {
  VCL_CLASS(TOrvaneParams, vcl::TPersistent)

  // AOwner (the dataset, or nil) becomes the owner of the list's name path.
  static TOrvaneParams* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneParams(AOwner));
  }
  void Destroy() override;

  // From another list: a copy of every position. From the framework's parameters: one
  // parameter per item with its name as name and alias, its role, kind and value.
  void Assign(vcl::TPersistent* Source) override;
  // Appends Value and makes this list its list; frees nothing.
  void AddParam(TOrvaneParam* Value);
  // Takes Value out of the list; frees nothing.
  void RemoveParam(TOrvaneParam* Value);
  // Each parameter takes the value of the first parameter of Value with exactly the same name;
  // none is added or removed.
  void AssignValues(TOrvaneParams* Value);
  // Frees every parameter.
  void Clear();
  vcl::Integer Count() const { return FItems->Count(); }
  // The parameter at Index: for a name other than "?" or empty, the first parameter of that
  // name. EListError outside 0 .. Count - 1.
  TOrvaneParam* GetParam(vcl::Integer Index) const;
  TOrvaneParam* Items(vcl::Integer Index) const { return GetParam(Index); }
  // The list's own entry at Index: for a repeated name, that entry itself, not the first one.
  TOrvaneParam* Entry(vcl::Integer Index) const { return FItems->Items(Index); }
  // The component the list belongs to (the dataset), or nil.
  vcl::TComponent* Owner() const { return FOwner; }
  TOrvaneParam* operator[](vcl::Integer Index) const { return GetParam(Index); }
  // The first entry of that name, compared without regard to case by the user's locale; nil
  // when there is none.
  TOrvaneParam* FindParam(const vcl::String& Value) const;
  // As FindParam; EOrvaneException ORV_ERR_PARAM_NOT_FOUND with code 0 when there is none.
  TOrvaneParam* ParamByName(const vcl::String& Value) const;
  // The first entry with that alias, compared as FindParam does; raises as ParamByName.
  TOrvaneParam* ParamByAlias(const vcl::String& Value) const;
  // The same count and, position by position, equal parameters.
  bool IsEqual(const TOrvaneParams* Value) const;

  // The stored form of the list, the form files' binary property "Data": the version mark, the
  // count, and per position the name, alias, kind, value (of the first parameter of its name)
  // and, after the mark, IsNull, Bound and the role. The reader also takes the older form
  // without the mark and flags; it clears the list first, and input that is cut short or does
  // not hold this form raises, leaving the entries read completely before.
  void ReadBinaryData(vcl::TStream* Stream);
  void WriteBinaryData(vcl::TStream* Stream);
  // The version mark, 0x7FFFFF01.
  vcl::Integer GetVersion() const { return 0x7FFFFF01; }

protected:
  explicit TOrvaneParams(vcl::TComponent* AOwner);
  // "Data", stored when the list differs from the ancestor's or, without an ancestor, when it
  // has an entry.
  void DefineProperties(vcl::TFiler* Filer) override;
  // Another list is assigned from this one.
  void AssignTo(vcl::TPersistent* Dest) override;
  vcl::TPersistent* GetOwner() override;

  vcl::TComponent* FOwner;
  vcl::Owned<vcl::TTypedList<TOrvaneParam>> FItems;
};

// ---------------------------------------------------------------------------------------------
// Dataset

class TOrvaneDataset;

// The bookmark of a record, also the content of every bookmark the dataset hands out: the
// 0-based row of the cursor (-1 for none: a new record, or a position before the first or after
// the last row) and the framework's bookmark flag.
struct TOrvaneBookmark {
  vcl::Integer BookmarkData;
  vcl::Byte BookmarkFlag;
  vcl::Byte Unused[3];
};
static_assert(sizeof(TOrvaneBookmark) == 8);
using POrvaneBookmark = TOrvaneBookmark*;

class TOrvaneIndexDefs;

// One ORDER BY field of a dataset's statement.
class TOrvaneIndexDef : public vcl::TObject {
  VCL_CLASS(TOrvaneIndexDef, vcl::TObject)

  // With an owner the item appends itself to the owner's items.
  static TOrvaneIndexDef* Create(TOrvaneIndexDefs* Owner, const vcl::String& Name,
                                 bool Descending) {
    return vcl::Construct(new TOrvaneIndexDef(Owner, Name, Descending));
  }
  // Leaves the owner's items.
  void Destroy() override;

  const vcl::String& Name() const { return FName; }
  bool Descending() const { return FDescending; }

protected:
  TOrvaneIndexDef(TOrvaneIndexDefs* Owner, const vcl::String& Name, bool Descending);

  TOrvaneIndexDefs* FOwner;
  vcl::String FName;
  bool FDescending;

  friend class TOrvaneIndexDefs;
};

// The ORDER BY fields of one dataset, with the dataset's field of each; owns its items.
class TOrvaneIndexDefs : public vcl::TObject {
  VCL_CLASS(TOrvaneIndexDefs, vcl::TObject)

  static TOrvaneIndexDefs* Create(TOrvaneDataset* DataSet) {
    return vcl::Construct(new TOrvaneIndexDefs(DataSet));
  }
  void Destroy() override;

  // An item, and with a dataset its field of that name (which must exist).
  void Add(const vcl::String& Name, bool Descending);
  // Forgets the fields and frees the items, last first.
  void Clear();
  vcl::Integer Count() const { return FItems->Count(); }
  vcl::TTypedList<vcl::TField>* Fields() const { return FFields.get(); }
  TOrvaneIndexDef* GetItem(vcl::Integer Index) const { return FItems->Items(Index); }

protected:
  explicit TOrvaneIndexDefs(TOrvaneDataset* DataSet);

  TOrvaneDataset* FDataSet;
  vcl::Owned<vcl::TTypedList<TOrvaneIndexDef>> FItems;
  vcl::Owned<vcl::TTypedList<vcl::TField>> FFields;

  friend class TOrvaneIndexDef;
};

// The link of a detail dataset to its master data source.
class TOrvaneDataLink : public vcl::TDataLink {
  VCL_CLASS(TOrvaneDataLink, vcl::TDataLink)

  static TOrvaneDataLink* Create(TOrvaneDataset* ADataset) {
    return vcl::Construct(new TOrvaneDataLink(ADataset));
  }

protected:
  explicit TOrvaneDataLink(TOrvaneDataset* ADataset) : FDataset(ADataset) {}

  // While the detail is open: the master opened, closed or was replaced, or moved (a record
  // change without a field) refreshes the detail's parameters; leaving edit mode is passed on.
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(vcl::TField* Field) override;

  TOrvaneDataset* FDataset;
};

// The framework dataset over one owned cursor. It calls no client library: the driver's class
// makes the cursor (CreateOrvaneSQL) and converts one column between the cursor's row image and
// the framework's field buffer (RecBufToField, FieldToRecBuf).
//
// A record buffer holds, in this order: the row image (the cursor's RecordSize bytes, each
// column at its descriptor's offset, in the driver's format), the calculated fields (per field
// a presence byte and its data), the blob cache (one owning pointer to a byte array per blob
// field), the bookmark (8 bytes) and the null indicators (the cursor's NullsBufSize bytes, in
// the driver's format).
//
// Activity flags hold the session while the dataset needs it: 0 the result set is open, 1 the
// statement was prepared on request, 2 a statement runs, 3 a stored procedure runs, 4 a
// provider transaction is open. The first flag set opens the session for the dataset; when
// the last one is cleared the statement is unprepared and the session released.
class TOrvaneDataset : public vcl::TDataSet {
  VCL_CLASS(TOrvaneDataset, vcl::TDataSet)

  static TOrvaneDataset* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneDataset(AOwner));
  }
  // Makes the cursor through the driver's CreateOrvaneSQL.
  void AfterConstruction() override;
  // Closes and unprepares, then frees what the dataset owns; every step runs whatever an
  // earlier one raised, and the first exception goes on at the end.
  void Destroy() override;

  // Sets activity flag 1, then prepares; a failed prepare clears the flag again.
  void Prepare();
  // Unprepares, then clears activity flag 1.
  void UnPrepare();
  // Moves a procedure that returns several result sets on to its next one and shows it;
  // SOrvStoredProcCompleted when the procedure has none left.
  void Resume();
  // The parameter of that name; EOrvaneException ORV_ERR_PARAM_NOT_FOUND when there is none.
  TOrvaneParam* ParamByName(const vcl::String& Value) const { return FParams->ParamByName(Value); }
  // Rebuilds Params from the SQL text; values, kinds, roles and aliases are lost.
  void ResetParamsList();
  // The writer of SQL: an equal text changes nothing; another disconnects, then takes the lines
  // in one change.
  virtual void SetQuery(vcl::TStrings* Value);
  // The writer of Params: on an inactive dataset, each parameter takes the value of the one of
  // exactly its name in Value; none is added, removed or renamed.
  virtual void SetParamsList(TOrvaneParams* Value);

  bool GetCurrentRecord(vcl::TRecordBuffer Buffer) override;
  bool GetFieldData(vcl::TField* Field, void* Buffer) override;
  // Columns whose row image is the field's buffer (RecBufFieldSize) and calculated fields are
  // read in the record itself.
  bool GetFieldDataInPlace(vcl::TField* Field, const vcl::Byte*& Data) override;
  // Buffer nil writes NULL.
  void SetFieldData(vcl::TField* Field, const void* Buffer) override;
  vcl::Integer Translate(const char* Src, char* Dest, bool ToOem) override;
  // The session's TranslateChar leaves text as it is; a class that translates answers true.
  bool TranslatesText() override { return false; }
  // 2 for two bookmarks while the cursor is closed.
  vcl::Integer CompareBookmarks(const vcl::TBookmark& Bookmark1,
                                const vcl::TBookmark& Bookmark2) override;
  bool BookmarkValid(const vcl::TBookmark& Bookmark) override;
  // False while an OnFilterRecord handler filters: RecordCount is then -1 and RecNo cannot be
  // set.
  bool IsSequenced() override;
  void SetRecNo(vcl::Integer Value) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(vcl::TFilterRecordEvent Value) override;

  // Searching. KeyFields are ";"-separated names, KeyValues one value or a Variant array of one
  // value per field. Locate tests the current record first, then the rows from the first;
  // LocateNext the rows after the current record. The wild forms match a key that occurs
  // anywhere in a text. A search over the leading ORDER BY fields stops at the first row that
  // sorts after the key, unless IndexedLocate is off.
  bool Locate(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
              vcl::TLocateOptions Options) override;
  bool LocateNext(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                  vcl::TLocateOptions Options);
  bool LocateWild(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                  bool CaseInsensitive);
  bool LocateNextWild(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                      bool CaseInsensitive);
  // The result fields' values of the first matching row, Null when none matches; the active
  // record stays.
  vcl::Variant Lookup(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                      const vcl::String& ResultFields) override;
  // One value per ORDER BY field, from the first; fields without a value count as NULL.
  // SOrvNoMissingOrderBy when the statement orders by no field of the dataset.
  bool FindKey(const vcl::VarArgs& KeyValues);
  // The first row that sorts at or after the key becomes active (the last row when none does).
  void FindNearest(const vcl::VarArgs& KeyValues);

  // A TOrvaneDatasetBlobStream over the blob field of the record the state selects; the
  // invalid-cast error for a field that is no blob field.
  vcl::TStream* CreateBlobStream(vcl::TField* Field, vcl::TBlobStreamMode Mode) override;

  bool CacheBlobs() const { return FCacheBlobs; }
  void SetCacheBlobs(bool Value) { FCacheBlobs = Value; }
  bool IndexedLocate() const { return FIndexedLocate; }
  void SetIndexedLocate(bool Value) { FIndexedLocate = Value; }
  TOrvaneSQL* OrvaneSQL() const { return FOrvaneSQL; }
  bool Prepared() const { return FPrepared; }
  void SetPrepare(bool Value);
  TOrvaneParams* Params() const { return FParams; }
  vcl::Word ParamCount() const { return static_cast<vcl::Word>(FParams->Count()); }
  vcl::Integer RowsAffected() const { return FOrvaneSQL->RowsProcessed(); }
  // The cursor's session, nil when none is linked.
  TOrvaneSession* GetSession() const;
  TOrvaneSession* Session() const { return GetSession(); }
  // Links the cursor to another session; SOrvDataSetPrepared while prepared or open.
  void SetSession(TOrvaneSession* Value);
  bool StillInProc() { return GetStillInProc(); }
  const vcl::String& Text() const { return FText; }

  const vcl::TUpdateRecordEvent& OnUpdateRecord() const { return FOnUpdateRecord; }
  void SetOnUpdateRecord(vcl::TUpdateRecordEvent Value) { FOnUpdateRecord = std::move(Value); }

  // Provider interface. A provider transaction holds the session through activity flag 4.
  vcl::String PSGetQuoteChar() override;
  void PSEndTransaction(bool Commit) override;
  // The parameters as the framework's list, which the dataset keeps.
  vcl::TParams* PSGetParams() override;
  std::unique_ptr<vcl::EUpdateError> PSGetUpdateException(const vcl::Exception& E,
                                                          const vcl::EUpdateError* Prev) override;
  bool PSInTransaction() override;
  bool PSIsSQLBased() override;
  bool PSIsSQLSupported() override;
  // Runs the statement again and returns to the current record, unless a procedure is still
  // returning result sets.
  void PSReset() override;
  // A list that is not empty replaces the parameters; the dataset is closed in any case.
  void PSSetParams(vcl::TParams* Params) override;
  void PSStartTransaction() override;
  // Through OnUpdateRecord: true when the handler set uaApplied.
  bool PSUpdateRecord(vcl::TUpdateKind UpdateKind, vcl::TDataSet* Delta) override;

protected:
  explicit TOrvaneDataset(vcl::TComponent* AOwner);

  // Raises EOrvaneDatasetError with the cursor's last error when Status is false and the
  // error's code is negative.
  void Check(bool Status);
  // The SQL text; changing it reaches QueryChanged.
  vcl::TStrings* SQL() const { return FSQL; }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  bool ReadOnly() const { return FReadOnly; }
  // SOrvDataSetPrepared for another value while prepared or open.
  void SetReadOnly(bool Value);
  bool SyncInserts() const { return FSyncInserts; }
  // Another value needs an inactive dataset.
  void SetSyncInserts(bool Value);

  // Appends one parameter per host-variable reference of SQL (a colon and a name outside
  // quotes and comments, not a double colon) to List, named as written; a nil List only scans.
  void CreateParams(TOrvaneParams* List, const char16_t* SQL);
  // Gives each unbound parameter the value and kind of the master's field of its name; the
  // parameter keeps its name and alias and stays unbound.
  void SetParamsFromCursor();
  // Re-opens an open detail on the master's current values, in place.
  void RefreshParams();

  // The dataset's own virtual operations, in slot order.
  virtual TOrvaneSQL* CreateOrvaneSQL();
  // One column between the row image (RecBuf points at the column's offset) and the
  // framework's native field buffer.
  virtual void RecBufToField(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, void* FieldBuf);
  virtual void FieldToRecBuf(TOrvaneFieldDef* FieldDef, vcl::Byte* RecBuf, const void* FieldBuf);
  // How many leading bytes of the column's row image RecBufToField copies unchanged: fields
  // whose buffer is no larger read them in the record. 0 (the base body) when it converts.
  virtual vcl::Integer RecBufFieldSize(TOrvaneFieldDef* /*FieldDef*/) { return 0; }
  virtual void CreateHandle();
  virtual void PrepareSQL(const vcl::String& Text);
  virtual void CreateCursor(bool IsQuery);
  virtual void CreateParamDesc() {}
  virtual void SetServerParams() {}
  // The input values as one Variant array, Null when there are none.
  virtual void GetParamValues(vcl::Variant& V);

public:
  // The framework's Close, then UnPrepare.
  virtual void Disconnect();

protected:
  // Sets or clears an activity flag; the flag's previous state.
  virtual bool SetDBFlag(vcl::Integer Flag, bool Value);
  virtual void GetCursor(bool IsQuery);
  virtual void CheckUnPrepared();
  virtual void QueryUniqueFields(vcl::String& Value) { Value.clear(); }
  virtual void SetDataSource(vcl::TDataSource* Value);
  virtual void QueryChanged(vcl::TObject* Sender);

  // Record buffers.
  vcl::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(vcl::TRecordBuffer& Buffer) override;
  void InternalInitRecord(vcl::TRecordBuffer Buffer) override;
  void InitRecord(vcl::TRecordBuffer Buffer) override;
  void ClearCalcFields(vcl::TRecordBuffer Buffer) override;
  vcl::TGetResult GetRecord(vcl::TRecordBuffer Buffer, vcl::TGetMode GetMode,
                            bool DoCheck) override;
  vcl::Word GetRecordSize() override;
  void ClearBlobCache(vcl::TRecordBuffer Buffer);
  // The old row in FOldRecBuf (row image and null indicators), or nil while the cursor is
  // closed.
  vcl::TRecordBuffer GetOldRecord();
  // The record buffer the state selects; false when there is none.
  bool GetActiveRecBuf(vcl::TRecordBuffer& Buffer);
  // Whether OnFilterRecord accepts the record in Buffer; an exception of the handler goes to
  // the application's exception handler.
  bool RecordFilter(vcl::TRecordBuffer Buffer);
  bool FindRecord(bool Restart, bool GoForward) override;

  // The per-record blob cache: the entry of the field in Buffer. SetBlobData stores only into
  // the active buffer.
  const vcl::TBytes& GetBlobData(vcl::TField* Field, vcl::TRecordBuffer Buffer);
  void SetBlobData(vcl::TField* Field, vcl::TRecordBuffer Buffer, const vcl::TBytes& Value);

  // Bookmarks.
  void GetBookmarkData(vcl::TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(vcl::TRecordBuffer Buffer, const void* Data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(vcl::TRecordBuffer Buffer) override;
  void SetBookmarkFlag(vcl::TRecordBuffer Buffer, vcl::TBookmarkFlag Value) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(vcl::TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;

  // Editing: each post, delete and refresh re-executes the statement and finds its place again.
  void DoBeforeEdit() override;
  // Refuses to edit a row that another connection changed since it was fetched.
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalAddRecord(vcl::TRecordBuffer Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  // Re-opens the cursor after an insert: on the inserted row found by its key fields when
  // SyncInserts is set, else at the end (append) or the beginning (insert).
  void SynchronizeCursor(bool Append);
  // Re-opens the cursor and positions it on the row of KeyFields' values in Buffer, else by
  // Flag: bfCurrent the record number of the active record, bfBOF the beginning, any other
  // the end.
  void RefreshCursor(vcl::TList* KeyFields, vcl::TRecordBuffer Buffer, vcl::TBookmarkFlag Flag);

  // The search loop and its parts.
  bool LocateRecord(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                    vcl::TLocateOptions Options, bool Wild, bool MoveCursor, bool NoRewind);
  // Scans the cursor's rows for the key values of the KeyFields (a list of TField) in Buffer.
  bool LocateRecordForKey(vcl::TList* KeyFields, vcl::TRecordBuffer Buffer, bool CaseInsensitive,
                          bool Partial, bool Wild, bool Nearest, bool MoveCursor, bool CheckIndex,
                          bool StartAtCurrent, bool NoRewind);
  // Whether the key fields are the leading ORDER BY fields, so that a search knows the order.
  bool MapsToIndex(vcl::TList* KeyFields, bool Wild);
  // 1 when only the key's column is present, -1 when only the row's, else 0.
  vcl::Integer CompareNulls(vcl::Byte* KeyNulls, vcl::Byte* RowNulls, vcl::Integer FieldNo);
  // -1, 0 or 1 as the key value (in the driver's row format) is below, equal to or above the
  // row value; texts are equal by the user's locale and ordered by their bytes, the order the
  // engine sorts them in.
  vcl::Integer CompareValues(vcl::Byte* Key, vcl::Byte* Row, vcl::Integer Size,
                             TOrvaneFieldDef* Def, vcl::TFieldType FieldType, bool CaseInsensitive,
                             bool Wild);
  // The locale-aware comparison of two texts (Len characters, -1 for whole texts): -1, 0, 1,
  // or -2 when it failed; Wild: 0 when S1 occurs in S2, else 1.
  vcl::Integer CompareStringValue(const vcl::String& S1, const vcl::String& S2, vcl::Integer Len,
                                  bool CaseInsensitive, bool Wild);
  // The key buffer of FindKey and FindNearest from one value per ORDER BY field.
  void SetKeyFields(const vcl::VarArgs& KeyValues);
  bool GotoKey();
  void GotoNearest();
  // The leading ORDER BY fields of the statement, and the fields that find an inserted row.
  void UpdateIndexFields();
  void UpdateKeyFields();

  // Statement lifecycle.
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  bool IsCursorOpen() override;
  bool GetCanModify() override;
  vcl::TDataSource* GetDataSource() override;
  vcl::Integer GetRecordCount() override;
  vcl::Integer GetRecNo() override;
  void SetPrepared(bool Value);
  // Without trailing blanks and control characters, then without the semicolons that end it.
  static vcl::String TrimSQL(const vcl::String& Text);
  void FreeStatement();
  virtual bool GetStillInProc();
  // Bound to the cursor's AfterClose and AfterUnprepare: a cursor closed or unprepared from
  // outside closes or unprepares the dataset.
  void FDoAfterClose(vcl::TObject* Sender);
  void FDoAfterUnPrepare(vcl::TObject* Sender);

  TOrvaneSQL* FOrvaneSQL = nullptr;
  vcl::TStringList* FSQL = nullptr;
  vcl::String FText;
  bool FParamCheck = true;
  bool FPrepared = false;
  vcl::TRecordBuffer FFilterBuffer = nullptr;
  vcl::TRecordBuffer FOldRecBuf = nullptr;
  vcl::Integer FRecBufSize = 0;
  bool FReadOnly = true;
  vcl::Integer FBlobCacheOfs = 0;
  vcl::Integer FBookmarkOfs = 0;
  vcl::Integer FNullsBufferOfs = 0;
  TOrvaneParams* FParams = nullptr;
  TOrvaneDataLink* FDataLink = nullptr;
  vcl::Set<vcl::Integer, 8> FDBFlags;
  bool FIsLast = false;
  bool FQueryMode = false;
  bool FResumeMode = false;
  bool FIsResumed = false;
  bool FRowChangedMode = false;
  bool FSyncInserts = false;
  vcl::TTypedList<vcl::TField>* FKeyFields = nullptr;
  TOrvaneIndexDefs* FIndexFields = nullptr;
  vcl::TRecordBuffer FIndexBuffer = nullptr;
  bool FIndexedLocate = true;
  bool FCacheBlobs = true;
  vcl::TParams* FPSParams = nullptr;
  vcl::TUpdateRecordEvent FOnUpdateRecord;

private:
  // The bytes of the row image (R) and of the null indicators (N), and the number of blob
  // cache slots (B).
  vcl::Integer RowSize() const { return FOrvaneSQL->RecordSize(); }
  vcl::Integer NullsSize() const { return FOrvaneSQL->NullsBufSize(); }
  vcl::Integer BlobSlotCount() const;
  vcl::TBytes* BlobSlot(vcl::TRecordBuffer Buffer, vcl::Integer Index) const;
  TOrvaneBookmark ReadBookmark(vcl::TRecordBuffer Buffer) const;
  // The row image and null indicators of a record buffer into the cursor's current row, and
  // back.
  void CopyRecordToCursor(vcl::TRecordBuffer Buffer);
  void CopyCursorToRecord(vcl::TRecordBuffer Buffer);
  // Check for a positioned update or delete: one that found no row (code 100) changed nothing,
  // because another connection changed or deleted the row.
  void CheckRowFound(bool Status);
  // Locate and its variants: the search, then the found record made active.
  bool LocateAndScroll(const vcl::String& KeyFields, const vcl::Variant& KeyValues,
                       vcl::TLocateOptions Options, bool Wild, bool NoRewind);
  // The cursor's descriptor of a data field, nil when the cursor has no such column.
  TOrvaneFieldDef* ColumnOf(vcl::TField* Field) const;
  // The record a field reads: GetActiveRecBuf, with browsing (nearly every read) first. Nil
  // when there is none.
  vcl::TRecordBuffer ReadRecord() {
    vcl::TRecordBuffer record = nullptr;
    if (State() == vcl::dsBrowse)
      record = IsEmpty() ? nullptr : ActiveBuffer();
    else
      GetActiveRecBuf(record);
    return record;
  }
  // GetFieldDataInPlace in every other state and for every other field.
  bool ReadInPlace(vcl::TField* Field, const vcl::Byte*& Data);
  // The presence byte and data of a calculated field in Record, nil where the state has none.
  const vcl::Byte* CalcFieldPlace(vcl::TField* Field, vcl::TRecordBuffer Record);
  // The end of the close that Resume skips: the cursor is closed and flag 0 cleared.
  void ReleaseCursor();

  // Per column of the cursor, the field that reads it in the record (its row image is the
  // field's buffer) and the column's descriptor as it was then; made by InternalOpen, since
  // the fields stay while open. RecBufFieldSize depends on the kind and size alone; 16 bytes
  // an entry, for a cheap look-up.
  struct TInPlaceColumn {
    vcl::TField* Field;
    int32_t Offset;
    uint16_t Size;
    TOrvaneFieldTypes Kind;
  };
  static_assert(sizeof(TInPlaceColumn) <= 16);
  std::vector<TInPlaceColumn> FInPlaceColumns;
  // Whether Field reads the column of Def in the record: a cursor that moved on to another
  // result set under the open dataset may have other columns.
  bool ReadsInPlace(vcl::TField* Field, const TOrvaneFieldDef* Def) const {
    const auto column = static_cast<size_t>(Field->FieldNo() - 1);
    if (column >= FInPlaceColumns.size())
      return false;
    const TInPlaceColumn& place = FInPlaceColumns[column];
    return place.Field == Field && place.Offset == Def->Offset() && place.Size == Def->Size() &&
           place.Kind == Def->DataType();
  }
  // Set while an information query reads the field definitions: a statement whose prepare
  // described its columns is not opened for it.
  bool FInfoQuery = false;
  // The server refused the post of the current edit and the cursor was opened again: the row
  // now at the record's position may be another one, which a second post must not change.
  bool FPostRefused = false;

  // The stream of a blob field reads and fills the record's blob cache.
  friend class TOrvaneDatasetBlobStream;
  // The master link refreshes the detail.
  friend class TOrvaneDataLink;
};

// The stream of a blob field of one record buffer of a dataset, over the cursor's blob stream of
// the column. Reading the active record's value sequentially from its start keeps the value in
// the record's blob cache (while the dataset's CacheBlobs is set), which later streams of the
// record serve without the cursor. Writes go to the cursor's stream, which the next post sends.
class TOrvaneDatasetBlobStream : public vcl::TStream {
  VCL_CLASS(TOrvaneDatasetBlobStream, vcl::TStream)

  // Without a record buffer for the dataset's state the stream stays unopened: it reads and
  // writes nothing. A write stream needs an editing dataset and a field that is not read-only.
  static TOrvaneDatasetBlobStream* Create(vcl::TBlobField* Field, vcl::TBlobStreamMode Mode) {
    return vcl::Construct(new TOrvaneDatasetBlobStream(Field, Mode));
  }
  // A written value marks the field modified and tells the dataset of the change.
  void Destroy() override;

  using vcl::TStream::Seek;
  vcl::Integer Read(void* Buffer, vcl::Integer Count) override;
  vcl::Integer Write(const void* Buffer, vcl::Integer Count) override;
  vcl::Integer Seek(vcl::Integer Offset, vcl::Word Origin) override;
  // Empties the value: NULL, and counted as written.
  void Truncate();

protected:
  TOrvaneDatasetBlobStream(vcl::TBlobField* Field, vcl::TBlobStreamMode Mode);

  vcl::TBlobField* FField;
  TOrvaneDataset* FDataSet;
  vcl::TRecordBuffer FBuffer = nullptr;
  vcl::TBlobStreamMode FMode;
  vcl::Integer FFieldNo;
  bool FOpened = false;
  vcl::TBytes FBlobData;
  bool FCached = false;
  vcl::Integer FCachePosition = 0;
  vcl::Integer FCacheSize = 0;
  TOrvaneBlobStream* FBlob = nullptr;

private:
  bool GetIsNull();
  void SetIsNull(bool Value);
  // The bytes of the value, measured once while the value is collected for the cache.
  vcl::Integer ValueSize();
  vcl::Integer FValueSize = -1;
};

// The query dataset: its statement is the SQL text, opened as a result set or run by ExecSQL;
// its parameters follow the text (ParamCheck) and may come from a master data source.
class TOrvaneCustomDataset : public TOrvaneDataset {
  VCL_CLASS(TOrvaneCustomDataset, TOrvaneDataset)

  static TOrvaneCustomDataset* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneCustomDataset(AOwner));
  }

  // Runs the SQL text as a statement without a result set on an inactive dataset; the session
  // is held while it runs. RowsAffected then tells the rows it touched.
  void ExecSQL();

  using TOrvaneDataset::ParamCheck;
  using TOrvaneDataset::ReadOnly;
  using TOrvaneDataset::SetDataSource;
  using TOrvaneDataset::SetParamCheck;
  using TOrvaneDataset::SetReadOnly;
  using TOrvaneDataset::SetSyncInserts;
  using TOrvaneDataset::SQL;
  using TOrvaneDataset::SyncInserts;

  void PSExecute() override;
  // The first table of the FROM clause, without its owner.
  vcl::String PSGetTableName() override;
  // A text that is not empty becomes the SQL text.
  void PSSetCommandText(const vcl::String& CommandText) override;
  // The ORDER BY fields as an index definition the caller frees; a descending field stands in
  // Fields and DescFields. Nil without ORDER BY fields.
  vcl::TIndexDef* PSGetDefaultOrder() override;

protected:
  explicit TOrvaneCustomDataset(vcl::TComponent* AOwner) : TOrvaneDataset(AOwner) {}
};

// The dataset of one stored procedure. Its statement is the procedure's call, built at every
// prepare from the procedure name and the parameter list; an empty list is described first
// from the server's catalogue. ExecProc runs the procedure, Open opens its result set, and
// after either the output values are copied into the parameters.
class TOrvaneCustomStoredProc : public TOrvaneDataset {
  VCL_CLASS(TOrvaneCustomStoredProc, TOrvaneDataset)

  static TOrvaneCustomStoredProc* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneCustomStoredProc(AOwner));
  }

  // Runs the procedure without a result set on an inactive dataset, holding the session
  // meanwhile (activity flag 3); the outputs are read back.
  void ExecProc();
  // The output, input-output and result parameters take the values of the cursor's output
  // host variables of their call names (or else their names).
  void GetResults();
  // Value becomes a copy of the parameters, described from the catalogue first when the list
  // is empty and the dataset unprepared.
  void CopyParams(TOrvaneParams* Value);

  // "[owner.]name". Another name (exact comparison) on an inactive dataset unprepares it and
  // clears the parameters and the statement; it is kept without its surrounding blanks.
  const vcl::String& StoredProcName() const { return FProcName; }
  void SetProcName(const vcl::String& Value);

  // The list becomes a copy of Value (names, aliases, kinds, roles, values) on an inactive
  // dataset; a prepared one is prepared again on the new list.
  void SetParamsList(TOrvaneParams* Value) override;
  // A text that is not empty becomes the procedure name.
  void PSSetCommandText(const vcl::String& CommandText) override;
  void PSExecute() override;

protected:
  explicit TOrvaneCustomStoredProc(vcl::TComponent* AOwner) : TOrvaneDataset(AOwner) {}

  // The name read from a form file is trimmed once the component is loaded.
  void Loaded() override;

  void PrepareSQL(const vcl::String& Text) override;
  void CreateCursor(bool IsQuery) override;
  void CreateParamDesc() override;
  void SetServerParams() override;
  void GetCursor(bool IsQuery) override;
  void QueryChanged(vcl::TObject* Sender) override;

  // The driver's operations. The query that describes the parameters of the procedure named
  // by its one host variable (of Owner's when it is not empty): one row per parameter with the
  // columns parm_name, parm_type (the role, 0 for none) and data_type (the server's domain
  // number), in parameter order.
  virtual vcl::String QuerySPParamList(const vcl::String& Owner);
  // Adds the call statement to the statement list. ResultParam is ":" and the result's call
  // name, or empty; Arguments the other parameters' references joined by commas, or empty.
  virtual void BuildSPCallStatement(const vcl::String& ResultParam, const vcl::String& Arguments);

  // FProcName split at its first full stop outside double quotes into the owner (trimmed,
  // empty without a full stop) and the name, each as the catalogue holds it (a double-quoted
  // name without its quotes).
  void SplitProcName(vcl::String& Owner, vcl::String& Name) const;

  vcl::String FProcName;
};

// The data kind of a server domain number; otUnknown for numbers without a kind.
TOrvaneFieldTypes OrvDomainDataType(vcl::Integer Domain);

// The class reference of TOrvaneDataset and its descendants.
using TOrvaneDatasetClass = vcl::TComponentClass;

// The unit's initialisation: the form files' class of the data source, which master-detail
// links go through.
void OrvBasDSInitialization();

} // namespace orv
