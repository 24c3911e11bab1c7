/*
 * Supplies the objects that the filer tests write and read, and the small conversions between
 * component trees, binary form files and text. A root owns its samples, GetChildren decides where
 * each is stored, and TSample's setters and Loaded record what a read did to them. The conversion
 * helpers pass bytes in std::string, so a test can compare, cut or edit a file as a plain value.
 * Log and LiveSamples are shared by the whole test program and outlive a single test.
 */
#pragma once
// Components with a property of every kind, a root that stores its components and binds their
// events, and helpers that stream them.
#include "platform/classes/Collections.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Convert.h"

#include <cstring>
#include <string>
#include <vector>

namespace filertest {

using namespace vcl;

// A static inside an inline function is one object for the whole program, so the class code here
// and the tests see the same log.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Holds constructed samples minus destroyed ones; a test that ends with it above 0 has left a
// sample behind.
inline Integer& LiveSamples() {
  static Integer live = 0;
  return live;
}

enum TSampleKind : uint8_t { skNone, skOne, skTwo };
using TSampleOptions = Set<TSampleKind, 3>;

// The names stand in the order of the enum's values, so skTwo, value 2, finds the third name.
inline const TEnumInfo& SampleKindInfo() {
  static const TEnumInfo info{u"TSampleKind", {u"skNone", u"skOne", u"skTwo"}};
  return info;
}

using TCountEvent = std::function<void(TObject* Sender, Integer& Count)>;

// A nested object two levels deep, with a property of its own and defined ones.
class TSampleDeep : public TPersistent {
  VCL_CLASS(TSampleDeep, TPersistent)

  static TSampleDeep* Create() { return Construct(new TSampleDeep()); }
  Integer Value() const { return FValue; }
  void SetValue(Integer value) { FValue = value; }
  const String& Note() const { return FNote; }
  void SetNote(const String& value) { FNote = value; }

protected:
  TSampleDeep() = default;
  // "Note" through DefineProperty, stored when not empty.
  void DefineProperties(TFiler* filer) override {
    inherited::DefineProperties(filer);
    // The last argument decides about writing alone; the read function has to take the value
    // whenever a file holds one.
    filer->DefineProperty(
        u"Note", [this](TReader* reader) { FNote = reader->ReadString(); },
        [this](TWriter* writer) { writer->WriteString(FNote); }, !FNote.empty());
  }

private:
  Integer FValue = 0;
  String FNote;
};

class TSampleInner : public TPersistent {
  VCL_CLASS(TSampleInner, TPersistent)

  static TSampleInner* Create() { return Construct(new TSampleInner()); }
  void Destroy() override {
    FreeAndNil(FDeep);
    inherited::Destroy();
  }
  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer value) { FHeight = value; }
  TSampleDeep* Deep() const { return FDeep; }

protected:
  TSampleInner() : FDeep(TSampleDeep::Create()) {}

private:
  String FName = u"Sans";
  Integer FHeight = -11;
  TSampleDeep* FDeep;
};

class TSampleItem : public TCollectionItem {
  VCL_CLASS(TSampleItem, TCollectionItem)

  static TSampleItem* Create(TCollection* collection = nullptr) {
    return Construct(new TSampleItem(collection));
  }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& value) { FTitle = value; }
  Integer Value() const { return FValue; }
  void SetValue(Integer value) { FValue = value; }
  TComponent* Link() const { return FLink; }
  void SetLink(TComponent* value) { FLink = value; }

protected:
  using TCollectionItem::TCollectionItem;

private:
  String FTitle;
  Integer FValue = 0;
  // Refers to a component that belongs to a root; the item does not free it.
  TComponent* FLink = nullptr;
};

// A property of every kind; Active only stores while loading and acts in Loaded; "Data" is a
// binary property stored when it differs from the ancestor's (or, without one, is not empty).
class TSample : public TComponent {
  VCL_CLASS(TSample, TComponent)

  static TSample* Create(TComponent* owner) { return Construct(new TSample(owner)); }
  void Destroy() override {
    FreeAndNil(FLines);
    FreeAndNil(FInner);
    FreeAndNil(FItems);
    inherited::Destroy();
  }

  Integer Count() const { return FCount; }
  void SetCount(Integer value) { FCount = value; }
  SmallInt Small() const { return FSmall; }
  void SetSmall(SmallInt value) { FSmall = value; }
  Int64 Big() const { return FBig; }
  void SetBig(Int64 value) { FBig = value; }
  Cardinal Unsigned() const { return FUnsigned; }
  void SetUnsigned(Cardinal value) { FUnsigned = value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double value) { FRatio = value; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  bool Active() const { return FActive; }
  void SetActive(bool value) {
    if (ComponentState().Contains(csLoading))
      FStreamedActive = value;
    else
      FActive = value;
  }
  TSampleKind Kind() const { return FKind; }
  void SetKind(TSampleKind value) { FKind = value; }
  TSampleOptions Options() const { return FOptions; }
  void SetOptions(TSampleOptions value) { FOptions = value; }
  TStringList* Lines() const { return FLines; }
  TSampleInner* Inner() const { return FInner; }
  TCollection* Items() const { return FItems; }
  TComponent* Buddy() const { return FBuddy; }
  void SetBuddy(TComponent* value) { FBuddy = value; }
  TSample* Partner() const { return FPartner; }
  void SetPartner(TSample* value) { FPartner = value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
  const TCountEvent& OnCount() const { return FOnCount; }
  void SetOnCount(TCountEvent value) { FOnCount = std::move(value); }
  const TBytes& Data() const { return FData; }
  void SetData(TBytes value) { FData = std::move(value); }
  // Gives false for the text "computed" alone, which keeps that caption out of the file although
  // it differs from the default.
  bool IsCaptionStored() const { return FCaption != u"computed"; }

  // The component this one is stored inside.
  TComponent* Box() const { return FBox; }
  TComponent* GetParentComponent() const override { return FBox; }
  void SetParentComponent(TComponent* parent) override;
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

  // What the component saw when Loaded ran.
  bool LoadingWhenLoaded = false;
  bool BuddyWhenLoaded = false;
  Integer LinesChanges = 0;

protected:
  explicit TSample(TComponent* owner)
      : TComponent(owner), FLines(TStringList::Create()), FInner(TSampleInner::Create()),
        FItems(TCollection::Create(TSampleItem::StaticClass())) {
    ++LiveSamples();
    // The captured pointer stays valid as long as the list does, since Destroy frees the list
    // before the sample goes.
    FLines->SetOnChange([this](TObject*) { ++LinesChanges; });
  }
  ~TSample() override { --LiveSamples(); }

  void Loaded() override {
    // Taken before the inherited call, so the flag shows the state in which Loaded was entered.
    LoadingWhenLoaded = ComponentState().Contains(csLoading);
    BuddyWhenLoaded = FBuddy != nullptr;
    inherited::Loaded();
    // A new sample whose file holds no Active gets false here, the initial value of
    // FStreamedActive.
    FActive = FStreamedActive;
    Log().push_back("loaded " + StringToUtf8(Name()));
  }
  void DefineProperties(TFiler* filer) override {
    inherited::DefineProperties(filer);
    // The cast gives null without an ancestor and also for one of another class; both cases fall
    // back to the test for empty data.
    auto ancestor = dynamic_cast<TSample*>(filer->Ancestor());
    // Data {1, 2} against an ancestor's {1, 2} gives false. An empty Data against {1, 2} gives
    // true, so that the empty value is written and can replace the inherited bytes.
    bool hasData = ancestor ? FData != ancestor->FData : !FData.empty();
    filer->DefineBinaryProperty(
        u"Data",
        [this](TStream* stream) {
          // Resizing to the stream's size comes first so that ReadBuffer has room; a size of 0
          // leaves Data empty.
          FData.resize(static_cast<size_t>(stream->Size()));
          stream->ReadBuffer(FData.data(), static_cast<Integer>(FData.size()));
        },
        [this](TStream* stream) {
          stream->WriteBuffer(FData.data(), static_cast<Integer>(FData.size()));
        },
        hasData);
  }

private:
  Integer FCount = 0;
  SmallInt FSmall = 0;
  Int64 FBig = 0;
  Cardinal FUnsigned = 0;
  double FRatio = 1;
  String FCaption;
  bool FActive = false;
  bool FStreamedActive = false;
  TSampleKind FKind = skOne;
  TSampleOptions FOptions{skOne};
  TStringList* FLines;
  TSampleInner* FInner;
  TCollection* FItems;
  TComponent* FBuddy = nullptr;
  TSample* FPartner = nullptr;
  TNotifyEvent FOnChange;
  TCountEvent FOnCount;
  TBytes FData;
  TComponent* FBox = nullptr;
};

// A root that stores the components it owns (those inside another one inside it) and publishes
// the methods the samples' events are bound to.
class TSampleRoot : public TComponent {
  VCL_CLASS(TSampleRoot, TComponent)

  static TSampleRoot* Create(TComponent* owner) { return Construct(new TSampleRoot(owner)); }

  void GetChildren(const TGetChildProc& proc, TComponent*) override {
    // Passes on the owned components without a parent. The boxed ones come from
    // TSample::GetChildren, and giving them here too would store them twice.
    for (Integer i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent())
        proc(Components(i));
  }
  void SampleChange(TObject* sender) {
    Log().push_back("change " + StringToUtf8(As<TComponent>(sender)->Name()));
  }
  // Changes the caller's variable, so a test sees by the value that the event reached this method:
  // 21 becomes 42.
  void SampleCount(TObject*, Integer& count) { count *= 2; }
  // Its signature fits neither event type, which makes it a published method that OnChange and
  // OnCount cannot take.
  void NotAnEvent(Integer) {}

  TSample* Sample(const String& name) const { return As<TSample>(FindComponent(name)); }

protected:
  using TComponent::TComponent;
};

inline void TSample::SetParentComponent(TComponent* parent) {
  // A parent that is no TSample, such as the root, leaves the box null, so the sample counts as
  // stored directly under the root.
  FBox = Is<TSample>(parent) ? parent : nullptr;
}

inline void TSample::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Searches the root's components and not its own, because a boxed sample is still owned by the
  // root and only points to its box.
  for (Integer i = 0; i < root->ComponentCount(); ++i)
    if (root->Components(i)->GetParentComponent() == this)
      proc(root->Components(i));
}

// Another root class of the same shape.
class TOtherRoot : public TSampleRoot {
  VCL_CLASS(TOtherRoot, TSampleRoot)

  static TOtherRoot* Create(TComponent* owner) { return Construct(new TOtherRoot(owner)); }

protected:
  using TSampleRoot::TSampleRoot;
};

void RegisterSampleClasses();

inline TSample* AddSample(TComponent* root, const String& name) {
  // The root becomes the owner and frees the sample, so callers may use the plain pointer only
  // while the root lives.
  TSample* sample = TSample::Create(root);
  sample->SetName(name);
  return sample;
}

inline std::string Bytes(TMemoryStream* stream) {
  // Takes the length from the stream, so zero bytes inside the file are kept, and copies from the
  // start whatever the position is.
  return std::string(static_cast<const char*>(stream->Memory()),
                     static_cast<size_t>(stream->Size()));
}

inline Owned<TMemoryStream> StreamOf(const std::string& bytes) {
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing left the position at the end; without this a reader would find no bytes.
  stream->SetPosition(0);
  return stream;
}

inline std::string Binary(TComponent* root, TComponent* ancestor = nullptr) {
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteDescendent(root, ancestor);
  return Bytes(stream.get());
}

inline std::string ToText(const std::string& binary) {
  Owned<TMemoryStream> input = StreamOf(binary);
  Owned<TMemoryStream> output(TMemoryStream::Create());
  ObjectBinaryToText(input.get(), output.get());
  return Bytes(output.get());
}

inline std::string ToBinary(const std::string& text) {
  Owned<TMemoryStream> input = StreamOf(text);
  Owned<TMemoryStream> output(TMemoryStream::Create());
  ObjectTextToBinary(input.get(), output.get());
  return Bytes(output.get());
}

inline std::string Text(TComponent* root, TComponent* ancestor = nullptr) {
  return ToText(Binary(root, ancestor));
}

// The form file read into instance (nil: a new root).
inline TComponent* ReadBinary(const std::string& binary, TComponent* instance) {
  // The stream goes when this returns. With a null instance the new root belongs to the caller,
  // who has to free it.
  Owned<TMemoryStream> stream = StreamOf(binary);
  return stream->ReadComponent(instance);
}

} // namespace filertest
