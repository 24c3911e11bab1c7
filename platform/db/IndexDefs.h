#pragma once
// Index definitions: the fields an order of a dataset's records follows.
#include "platform/db/FieldDefs.h"

namespace vcl {

class TIndexDefs;

enum TIndexOption : uint8_t {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained,
};
using TIndexOptions = Set<TIndexOption, 8>;

// An index definition; one made without a collection belongs to whoever made it.
class TIndexDef : public TNamedItem {
  VCL_CLASS(TIndexDef, TNamedItem)

  static TIndexDef* Create(TIndexDefs* owner = nullptr);
  static TIndexDef* Create(TIndexDefs* owner, const String& name, const String& fields,
                           TIndexOptions options);

  // The fields of the order, joined by ";".
  const String& Fields() const { return FFields; }
  void SetFields(const String& value) { FFields = value; }
  // Those of Fields that sort descending, joined by ";".
  const String& DescFields() const { return FDescFields; }
  void SetDescFields(const String& value) { FDescFields = value; }
  // Those of Fields that compare without regard to case, joined by ";".
  const String& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const String& value) { FCaseInsFields = value; }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions value) { FOptions = value; }
  const String& Expression() const { return FExpression; }
  void SetExpression(const String& value) { FExpression = value; }
  const String& Source() const { return FSource; }
  void SetSource(const String& value) { FSource = value; }

  void Assign(TPersistent* source) override;

protected:
  explicit TIndexDef(TIndexDefs* owner);

private:
  String FFields;
  String FDescFields;
  String FCaseInsFields;
  TIndexOptions FOptions;
  String FExpression;
  String FSource;
};

class TIndexDefs : public TDefCollection {
  VCL_CLASS(TIndexDefs, TDefCollection)

  static TIndexDefs* Create(TDataSet* dataSet) { return Construct(new TIndexDefs(dataSet)); }

  TIndexDef* Items(Integer index) const {
    return static_cast<TIndexDef*>(TCollection::Items(index));
  }
  TIndexDef* operator[](Integer index) const { return Items(index); }

  TIndexDef* Add(const String& name, const String& fields, TIndexOptions options);
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // The definition of that name; EDatabaseError "Index '%s' not found" when there is none.
  TIndexDef* Find(const String& name) const {
    return static_cast<TIndexDef*>(TDefCollection::Find(name));
  }
  // The first definition whose fields begin with the given ";"-separated fields (case
  // ignored), the primary one first; nil when there is none.
  TIndexDef* GetIndexForFields(const String& fields, bool caseInsensitive) const;

protected:
  explicit TIndexDefs(TDataSet* dataSet);
};

} // namespace vcl
