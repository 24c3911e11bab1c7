#include "platform/classes/Component.h"
#include "platform/classes/Persistent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

std::vector<std::string> gLog;

// A base class that calls a virtual while being made and while being destroyed.
class TProbe : public TPersistent {
  VCL_CLASS(TProbe, TPersistent)

  static TProbe* Create() { return Construct(new TProbe()); }
  void AfterConstruction() override {
    inherited::AfterConstruction();
    gLog.push_back("made as " + Kind());
  }
  void Destroy() override {
    gLog.push_back("destroyed as " + Kind());
    inherited::Destroy();
  }
  virtual std::string Kind() const { return "probe"; }

protected:
  TProbe() = default;
  ~TProbe() override { gLog.push_back("deleted"); }
};

class TDerivedProbe : public TProbe {
  VCL_CLASS(TDerivedProbe, TProbe)

  static TDerivedProbe* Create() { return Construct(new TDerivedProbe()); }
  std::string Kind() const override { return "derived " + FText; }

protected:
  TDerivedProbe() = default;

private:
  std::string FText = "with data";
};

class TFailingProbe : public TProbe {
  VCL_CLASS(TFailingProbe, TProbe)

  static TFailingProbe* Create() { return Construct(new TFailingProbe()); }
  void AfterConstruction() override {
    inherited::AfterConstruction();
    throw EInvalidOperation(u"cannot");
  }

protected:
  TFailingProbe() = default;
};

// Knows how to copy itself into a TProbe, which does not know it.
class TSource : public TPersistent {
  VCL_CLASS(TSource, TPersistent)

  static TSource* Create() { return Construct(new TSource()); }

protected:
  TSource() = default;
  void AssignTo(TPersistent* dest) override {
    if (Is<TProbe>(dest))
      gLog.push_back("copied into " + As<TProbe>(dest)->Kind());
    else
      inherited::AssignTo(dest);
  }
};

class TNamedOwner : public TComponent {
  VCL_CLASS(TNamedOwner, TComponent)

  static TNamedOwner* Create(TComponent* owner) { return Construct(new TNamedOwner(owner)); }

protected:
  using TComponent::TComponent;
};

// A persistent held by a component, naming the component as its owner.
class TPart : public TPersistent {
  VCL_CLASS(TPart, TPersistent)

  static TPart* Create(TPersistent* owner) { return Construct(new TPart(owner)); }

protected:
  explicit TPart(TPersistent* owner) : FOwner(owner) {}
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner;
};

} // namespace

VCL_IMPLEMENT_CLASS(TProbe)
VCL_IMPLEMENT_CLASS(TDerivedProbe)
VCL_IMPLEMENT_CLASS(TFailingProbe)
VCL_IMPLEMENT_CLASS(TSource)
VCL_IMPLEMENT_CLASS(TNamedOwner)
VCL_IMPLEMENT_CLASS(TPart)

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override { gLog.clear(); }
};

TEST_F(ObjectTest, CreationAndDestructionReachTheOverridesOfTheWholeObject) {
  TProbe* probe = TDerivedProbe::Create();
  probe->Free();
  EXPECT_EQ(gLog, (std::vector<std::string>{"made as derived with data",
                                            "destroyed as derived with data", "deleted"}));
}

TEST_F(ObjectTest, AnObjectWhoseAfterConstructionRaisesIsFreed) {
  EXPECT_THROW(TFailingProbe::Create(), EInvalidOperation);
  EXPECT_EQ(gLog, (std::vector<std::string>{"made as probe", "destroyed as probe", "deleted"}));
}

TEST_F(ObjectTest, FreeHelpersAcceptNilAndOwnedFreesThroughFree) {
  Free(nullptr);
  TProbe* probe = TProbe::Create();
  FreeAndNil(probe);
  EXPECT_EQ(probe, nullptr);
  { Owned<TProbe> owned(TProbe::Create()); }
  EXPECT_EQ(gLog, (std::vector<std::string>{"made as probe", "destroyed as probe", "deleted",
                                            "made as probe", "destroyed as probe", "deleted"}));
}

TEST_F(ObjectTest, ClassObjectsKnowNamesParentsAndDescendants) {
  Owned<TProbe> probe(TDerivedProbe::Create());
  EXPECT_EQ(probe->ClassName(), u"TDerivedProbe");
  EXPECT_TRUE(probe->ClassNameIs(u"tderivedprobe"));
  EXPECT_EQ(probe->ClassType()->ClassParent(), TProbe::StaticClass());
  EXPECT_TRUE(probe->InheritsFrom(TPersistent::StaticClass()));
  EXPECT_TRUE(probe->InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(probe->InheritsFrom(TComponent::StaticClass()));
  EXPECT_FALSE(TProbe::StaticClass()->InheritsFrom(TDerivedProbe::StaticClass()));
}

TEST_F(ObjectTest, IsAndAsTestTheDynamicClass) {
  Owned<TProbe> probe(TDerivedProbe::Create());
  TObject* object = probe.get();
  EXPECT_TRUE(Is<TProbe>(object));
  EXPECT_TRUE(Is<TDerivedProbe>(object));
  EXPECT_FALSE(Is<TComponent>(object));
  EXPECT_FALSE(Is<TProbe>(nullptr));
  EXPECT_EQ(As<TDerivedProbe>(object), probe.get());
  EXPECT_EQ(As<TProbe>(static_cast<TObject*>(nullptr)), nullptr);
  try {
    As<TComponent>(object);
    FAIL() << "no exception";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(), u"Invalid class typecast");
  }
}

TEST_F(ObjectTest, RegistryFindsClassesByNameAndCreatesThroughTheirFactory) {
  RegisterClasses({TProbe::StaticClass(), TDerivedProbe::StaticClass()});
  RegisterClass(TProbe::StaticClass());
  EXPECT_EQ(GetClass(u"tprobe"), TProbe::StaticClass());
  EXPECT_EQ(FindClass(u"TDerivedProbe"), TDerivedProbe::StaticClass());
  EXPECT_EQ(GetClass(u"TMissing"), nullptr);
  try {
    FindClass(u"TMissing");
    FAIL() << "no exception";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"Class TMissing not found");
  }

  Owned<TObject> made(FindClass(u"TDerivedProbe")->CreateInstance());
  EXPECT_TRUE(Is<TDerivedProbe>(made.get()));
  EXPECT_EQ(gLog.front(), "made as derived with data");

  EXPECT_FALSE(TPart::StaticClass()->CanCreate());
  EXPECT_THROW(TPart::StaticClass()->CreateInstance(), EInvalidOperation);

  UnRegisterClass(TDerivedProbe::StaticClass());
  EXPECT_EQ(GetClass(u"TDerivedProbe"), nullptr);
  UnRegisterClass(TProbe::StaticClass());
}

TEST_F(ObjectTest, AnotherClassOfARegisteredNameIsRefused) {
  static const TMetaClass impostor(u"TProbe", TPersistent::StaticClass());
  RegisterClass(TProbe::StaticClass());
  EXPECT_THROW(RegisterClass(&impostor), EFilerError);
  EXPECT_EQ(GetClass(u"TProbe"), TProbe::StaticClass());
  UnRegisterClass(TProbe::StaticClass());
}

TEST_F(ObjectTest, ComponentClassObjectsCreateWithAnOwner) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  TComponentClass cls = TNamedOwner::StaticClass();
  TComponent* made = cls->Create(owner.get());
  EXPECT_TRUE(Is<TNamedOwner>(made));
  EXPECT_EQ(made->Owner(), owner.get());
  EXPECT_EQ(owner->Components(0), made);
  EXPECT_EQ(TComponent::StaticClass()->ClassParent(), TPersistent::StaticClass());
}

TEST_F(ObjectTest, ExceptionHookIsEmptyUntilSetAndSeesTheCurrentException) {
  EXPECT_FALSE(ApplicationHandleException());
  String seen;
  TObject* sender = nullptr;
  SetApplicationHandleException([&](TObject* Sender) {
    sender = Sender;
    try {
      std::rethrow_exception(std::current_exception());
    } catch (const Exception& e) {
      seen = e.Message();
    }
  });
  Owned<TProbe> probe(TProbe::Create());
  try {
    throw EAbort(u"handled");
  } catch (...) {
    ApplicationHandleException()(probe.get());
  }
  SetApplicationHandleException(nullptr);
  EXPECT_EQ(seen, u"handled");
  EXPECT_EQ(sender, probe.get());
  EXPECT_FALSE(ApplicationHandleException());
}

TEST_F(ObjectTest, AssignAsksTheSourceAndRaisesWhenNeitherSideKnowsTheOther) {
  Owned<TProbe> probe(TDerivedProbe::Create());
  Owned<TSource> source(TSource::Create());
  probe->Assign(source.get());
  EXPECT_EQ(gLog.back(), "copied into derived with data");

  struct Case {
    TPersistent* dest;
    TPersistent* source;
    const char16_t* message;
  } cases[] = {
      {source.get(), probe.get(), u"Cannot assign a TDerivedProbe to a TSource"},
      {probe.get(), nullptr, u"Cannot assign a nil to a TDerivedProbe"},
  };
  for (const Case& c : cases) {
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(ObjectTest, NamePathFollowsTheOwnersPath) {
  Owned<TComponent> named(TNamedOwner::Create(nullptr));
  named->SetName(u"Query1");
  Owned<TComponent> unnamed(TNamedOwner::Create(nullptr));
  Owned<TPart> alone(TPart::Create(nullptr));
  Owned<TPart> ofNamed(TPart::Create(named.get()));
  Owned<TPart> ofUnnamed(TPart::Create(unnamed.get()));
  Owned<TPart> nested(TPart::Create(ofNamed.get()));
  EXPECT_EQ(named->GetNamePath(), u"Query1");
  EXPECT_EQ(alone->GetNamePath(), u"TPart");
  EXPECT_EQ(ofNamed->GetNamePath(), u"Query1.TPart");
  EXPECT_EQ(ofUnnamed->GetNamePath(), u"TPart");
  EXPECT_EQ(nested->GetNamePath(), u"Query1.TPart.TPart");
}
