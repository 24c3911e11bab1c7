/*
 * Keeps the index definitions of a dataset and picks the one that suits a given list of fields.
 * TIndexDefs::Add passes through the named Create, which has the collection check the name before
 * a definition exists. GetIndexForFields then searches the collection by field list and options,
 * not by name.
 */
#include "platform/db/IndexDefs.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(
    TIndexDef,
    {
        Property(u"CaseInsFields", &TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields)
            .WithDefault(u""),
        Property(u"DescFields", &TIndexDef::DescFields, &TIndexDef::SetDescFields).WithDefault(u""),
        Property(u"Expression", &TIndexDef::Expression, &TIndexDef::SetExpression).WithDefault(u""),
        Property(u"Fields", &TIndexDef::Fields, &TIndexDef::SetFields).WithDefault(u""),
        Property(u"Source", &TIndexDef::Source, &TIndexDef::SetSource).WithDefault(u""),
    })
VCL_IMPLEMENT_CLASS(TIndexDefs)

TIndexDef::TIndexDef(TIndexDefs* owner) : TNamedItem(owner) {}

TIndexDef* TIndexDef::Create(TIndexDefs* owner) {
  return Construct(new TIndexDef(owner));
}

TIndexDef* TIndexDef::Create(TIndexDefs* owner, const String& name, const String& fields,
                             TIndexOptions options) {
  // Checked before the construction, so a refused name leaves no half-made definition in the
  // collection. Without an owner there is nothing to compare with.
  if (owner)
    owner->CheckNewName(name);
  TIndexDef* def = Construct(new TIndexDef(owner));
  def->SetName(name);
  def->FFields = fields;
  def->FOptions = options;
  return def;
}

void TIndexDef::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TIndexDef*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  SetName(other->Name());
  FFields = other->FFields;
  FDescFields = other->FDescFields;
  FCaseInsFields = other->FCaseInsFields;
  FOptions = other->FOptions;
  FExpression = other->FExpression;
  FSource = other->FSource;
  // Comes last, when all values have been copied.
  Changed(false);
}

TIndexDefs::TIndexDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, TIndexDef::StaticClass(), SIndexNotFound, SDuplicateIndexName) {
  SetPropName(u"IndexDefs");
}

TIndexDef* TIndexDefs::Add(const String& name, const String& fields, TIndexOptions options) {
  return TIndexDef::Create(this, name, fields, options);
}

TIndexDef* TIndexDefs::GetIndexForFields(const String& fields, bool caseInsensitive) const {
  auto matches = [&](TIndexDef* def) {
    if (def->Options().Contains(ixExpression))
      return false;
    // The flag must agree both ways: an index that ignores case does not serve a request that
    // respects it.
    if (caseInsensitive != def->Options().Contains(ixCaseInsensitive))
      return false;
    String own = def->Fields();
    if (Length(own) < Length(fields) || !AnsiSameText(Copy(own, 1, Length(fields)), fields))
      return false;
    // The match must end at a whole field name. For "A;B", the index "A;B;C" fits because a ";"
    // follows, while "A;BC" does not.
    return Length(own) == Length(fields) || own[static_cast<size_t>(Length(fields))] == u';';
  };
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->Options().Contains(ixPrimary) && matches(Items(i)))
      return Items(i);
  for (Integer i = 0; i < Count(); ++i)
    if (matches(Items(i)))
      return Items(i);
  return nullptr;
}

} // namespace vcl
