// The framework's parameters, index definitions and the provider interface's defaults.
#include "tests/platform/db/DbTestSupport.h"

using namespace vcl;
using namespace dbtest;

// Each case starts at ftUnknown, so the first SetValue takes the type from the variant. The
// second, with 7, shows that a type once known stays: the ftBlob row remains ftBlob. Null gives no
// type, so in that row the parameter is still ftUnknown when 7 arrives and becomes ftInteger.
TEST(ParamsTest, AValueGivesAnUntypedParameterItsType) {
  struct Case {
    Variant value;
    TFieldType type;
  } cases[] = {
      {Variant(SmallInt(1)), ftSmallint},
      {5, ftInteger},
      {Int64(1) << 40, ftLargeint},
      {2.5, ftFloat},
      {Currency::FromRaw(15000), ftCurrency},
      {Variant::FromDateTime(1.5), ftDateTime},
      {true, ftBoolean},
      {u"text", ftWideString},
      {Variant::FromAnsiString("8-bit"), ftString},
      {Variant::FromBytes({1, 2}), ftBlob},
      {Null(), ftUnknown},
  };
  for (const Case& c : cases) {
    Owned<TParams> params(TParams::Create());
    TParam* param = params->CreateParam(ftUnknown, u"p", ptInput);
    param->SetValue(c.value);
    EXPECT_EQ(param->DataType(), c.type) << Utf8(VarTypeAsText(c.value.VarType()));
    // Null counts as a value here: the Null row is bound as well, and IsNull is what tells it from
    // the others.
    EXPECT_TRUE(param->Bound());
    EXPECT_EQ(param->IsNull(), VarIsNull(c.value));
    param->SetValue(7);
    EXPECT_EQ(param->DataType(), c.type == ftUnknown ? ftInteger : c.type)
        << "a known type is kept";
  }
}

TEST(ParamsTest, ListsFindTheirParametersByName) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  owner->SetName(u"Query1");
  Owned<TParams> params(TParams::Create(owner.get()));
  params->CreateParam(ftUnknown, u"Customer", ptInput)->SetValue(5);
  params->CreateParam(ftInteger, u"Total", ptOutput);
  EXPECT_EQ(params->Count(), 2);
  // Names match without regard to case. For a missing name FindParam returns nullptr, while
  // ParamByName raises and puts the owner's name, Query1, before the message.
  EXPECT_EQ(params->ParamByName(u"customer")->AsInteger(), 5);
  EXPECT_EQ(params->FindParam(u"missing"), nullptr);
  EXPECT_EQ(DatabaseErrorOf([&] { params->ParamByName(u"missing"); }),
            "Query1: Parameter 'missing' not found");
  EXPECT_EQ(params->Items(1)->ParamType(), ptOutput);
  EXPECT_FALSE(params->Items(1)->Bound());
  EXPECT_TRUE(params->Items(1)->IsNull());

  // Names and values pair by position, so Customer takes 8 and Total 9. Reading accepts a space
  // after the semicolon, and index 1 of the returned array is Total's 9.
  params->SetParamValues(u"Customer;Total", VarArrayOf({8, 9}));
  Variant both = params->ParamValues(u"Customer; Total");
  EXPECT_EQ(VarArrayGet(both, {1}).AsInteger(), 9);
  // Clear makes the parameter NULL but leaves it bound, unlike Total at the start, which was null
  // because nothing had been bound to it.
  params->Items(0)->Clear();
  EXPECT_TRUE(params->Items(0)->IsNull());
  EXPECT_TRUE(params->Items(0)->Bound());
  EXPECT_TRUE(VarIsNull(params->Items(0)->Value()));

  Owned<TParams> copy(TParams::Create());
  copy->Assign(params.get());
  EXPECT_TRUE(copy->IsEqual(params.get()));
  copy->Items(1)->SetAsInteger(10);
  EXPECT_FALSE(copy->IsEqual(params.get()));
  // Total was changed to 10 in the copy alone, so finding 10 in the first list proves that
  // AssignValues carried it over.
  params->AssignValues(copy.get());
  EXPECT_EQ(params->ParamByName(u"Total")->AsInteger(), 10);
  params->Clear();
  EXPECT_EQ(params->Count(), 0);
}

TEST(ParamsTest, TypedAccessorsBindAndConvert) {
  Owned<TParams> params(TParams::Create());
  TParam* param = params->CreateParam(ftUnknown, u"p", ptInput);
  param->SetAsString(u"12");
  EXPECT_EQ(param->DataType(), ftString);
  EXPECT_EQ(param->AsInteger(), 12);
  // A typed setter replaces the type the previous one left, here ftString by ftDate, whereas
  // SetValue keeps a known type.
  param->SetAsDate(2.0);
  EXPECT_EQ(param->DataType(), ftDate);
  EXPECT_EQ(param->Value().VarType(), varDate);
  // A blob byte reads as the character of the same code. The explicit length 2 in the expectation
  // is needed because a literal measured up to its terminator would end at the leading zero.
  param->SetAsBlob({0, 0xFF});
  EXPECT_EQ(param->AsString(), String(u"\x00\xFF", 2));
  EXPECT_EQ(param->AsBytes(), (TBytes{0, 0xFF}));
  param->SetAsLargeInt(Int64(1) << 60);
  EXPECT_EQ(param->AsLargeInt(), Int64(1) << 60);
  // The text is not forced into the ftLargeint type: AsFloat still gives 3.5, which an integer
  // could not hold.
  param->SetText(u"3.5");
  EXPECT_EQ(param->DataType(), ftLargeint) << "text keeps the type";
  EXPECT_EQ(param->AsFloat(), 3.5);
  // U+0100 is the first code that does not fit in one byte, so AsBytes raises rather than cutting
  // it down.
  param->SetAsString(u"\u0100");
  EXPECT_THROW(param->AsBytes(), EVariantError);
}

TEST(ParamsTest, ParametersTakeFieldValues) {
  auto dataSet = NumberedDataSet(2);
  dataSet->Open();
  // The second row is made current so that "row 2" and 2 cannot come from the row the dataset
  // opens on.
  dataSet->Next();
  Owned<TParams> params(TParams::Create());
  TParam* param = params->CreateParam(ftUnknown, u"x", ptInput);
  param->AssignField(dataSet->FieldByName(u"NAME"));
  EXPECT_EQ(param->Name(), u"NAME");
  EXPECT_EQ(param->DataType(), ftString);
  EXPECT_EQ(param->Size(), 20);
  EXPECT_EQ(param->AsString(), u"row 2");
  param->Assign(dataSet->FieldByName(u"ID"));
  EXPECT_EQ(param->DataType(), ftInteger);
  EXPECT_EQ(param->AsInteger(), 2);
  // The value passed in wins over the field's own, which is 2 here, and a Null passed this way
  // still binds the parameter.
  param->AssignFieldValue(dataSet->FieldByName(u"ID"), Null());
  EXPECT_TRUE(param->IsNull());
  EXPECT_TRUE(param->Bound());
}

TEST(IndexDefsTest, IndexDefinitionsAndTheirLookups) {
  // A definition can live outside a collection; this one serves later as the source of an Assign
  // to a definition inside one.
  Owned<TIndexDef> loose(TIndexDef::Create());
  loose->SetFields(u"A;C");
  loose->SetDescFields(u"C");
  EXPECT_EQ(loose->Collection(), nullptr);

  auto dataSet = NumberedDataSet(1);
  Owned<TIndexDefs> defs(TIndexDefs::Create(dataSet.get()));
  defs->Add(u"ByName", u"NAME;ID", {});
  defs->Add(u"Primary", u"ID", {ixPrimary, ixUnique});
  EXPECT_EQ(defs->Find(u"byname")->Fields(), u"NAME;ID");
  EXPECT_EQ(DatabaseErrorOf([&] { defs->Find(u"none"); }), "Index 'none' not found");
  // The duplicate check ignores case, so PRIMARY collides with Primary, and the message quotes the
  // name as given.
  EXPECT_EQ(DatabaseErrorOf([&] { defs->Add(u"PRIMARY", u"X", {}); }),
            "Duplicate index name 'PRIMARY'");
  EXPECT_EQ(defs->GetIndexForFields(u"ID", false)->Name(), u"Primary");
  // An index on NAME;ID serves a request for its leading field alone. NAM begins the same text but
  // is no whole field name, so it finds nothing.
  EXPECT_EQ(defs->GetIndexForFields(u"name", false)->Name(), u"ByName");
  EXPECT_EQ(defs->GetIndexForFields(u"NAM", false), nullptr);
  defs->Items(0)->Assign(loose.get());
  EXPECT_EQ(defs->Items(0)->DescFields(), u"C");
}

TEST(ProviderTest, TheDefaultsOfTheProviderInterface) {
  auto dataSet = NumberedDataSet(2);
  EXPECT_FALSE(dataSet->PSIsSQLBased());
  EXPECT_FALSE(dataSet->PSIsSQLSupported());
  EXPECT_FALSE(dataSet->PSInTransaction());
  EXPECT_EQ(dataSet->PSGetQuoteChar(), u"");
  EXPECT_EQ(dataSet->PSGetTableName(), u"");
  EXPECT_EQ(dataSet->PSGetCommandType(), ctUnknown);
  EXPECT_EQ(dataSet->PSGetParams(), nullptr);
  EXPECT_EQ(dataSet->PSGetDefaultOrder(), nullptr);
  EXPECT_EQ(dataSet->PSGetIndexDefs({}), nullptr);
  EXPECT_FALSE(dataSet->PSUpdateRecord(ukModify, dataSet.get()));
  // These three calls have no result to compare; the test passes if they return without raising,
  // unlike the two execute calls after them.
  dataSet->PSReset();
  dataSet->PSStartTransaction();
  dataSet->PSEndTransaction(true);
  EXPECT_THROW(dataSet->PSExecute(), EDatabaseError);
  EXPECT_THROW(dataSet->PSExecuteStatement(u"select 1", nullptr), EDatabaseError);

  dataSet->Open();
  dataSet->FieldByName(u"ID")->SetProviderFlags({pfInKey, pfInWhere});
  EXPECT_EQ(dataSet->PSGetKeyFields(), u"ID");

  EConvertError original(u"bad value");
  // Without a previous error the wrapper reports code 1 and previous code 0. When an EUpdateError
  // with code 42 is passed as the previous one, that 42 becomes PreviousError.
  auto first = dataSet->PSGetUpdateException(original, nullptr);
  EXPECT_EQ(first->Message(), u"bad value");
  EXPECT_EQ(first->ErrorCode(), 1);
  EXPECT_EQ(first->PreviousError(), 0);
  ASSERT_NE(first->OriginalException(), nullptr);
  EXPECT_EQ(first->OriginalException()->ClassName(), u"EConvertError");
  EUpdateError coded(u"coded", u"", 42, 0, nullptr);
  auto second = dataSet->PSGetUpdateException(original, &coded);
  EXPECT_EQ(second->PreviousError(), 42);
  EXPECT_THROW(second->Raise(), EUpdateError);
}
