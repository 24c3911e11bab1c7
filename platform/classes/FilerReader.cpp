/*
 * Turns the bytes of a binary form file into live components. A small buffer feeds the value
 * primitives; on top of them ReadRootComponent reads the root's properties and then its children
 * recursively, all inside one loading bracket. References to components are not set at once but
 * queued in a process-wide list, which is resolved by name when the whole file is read; dotted
 * names still not found stay queued for a later root. That list and the list of global finders are
 * shared by all readers and guarded by mutexes, which are released before outside code is called.
 */
#include "platform/classes/Collections.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FilerFormat.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

namespace vcl {

using filer::kMaxNesting;

namespace {

// Being noreturn, this and InvalidValue can end a function that must return a value, as in the
// default case of ReadIntValue.
[[noreturn]] void InvalidFormat() {
  throw EReadError(u"Invalid stream format");
}

[[noreturn]] void InvalidValue() {
  throw EReadError(u"Invalid property value");
}

// Errors of the property machinery (a value out of range, a wrong class, a read-only property)
// are errors of the form file.
template <class F>
void AsReadError(F&& step) {
  // Just these two exception classes are translated; anything else that a setter raises passes
  // through with its own type.
  try {
    step();
  } catch (const EPropertyError& e) {
    throw EReadError(e.Message());
  } catch (const EInvalidCast& e) {
    throw EReadError(e.Message());
  }
}

// A reference read by name, set once its component exists. Reader is the read that made it;
// nil for a reference "Root.Name" that waits for another root. A nil Instance marks an entry
// that was dropped.
struct TFixup {
  // Compared by address to select the entries of one read and never dereferenced through this
  // list.
  const TReader* Reader;
  TPersistent* Instance;
  const TPropInfo* Prop;
  // Where the lookup of Name starts. DropInstance also removes the entry when this component is
  // the instance given, so a waiting entry does not outlive it.
  TComponent* Root;
  String Name;
};

// Entries are dropped by clearing Instance and only erased while no pass runs, so that a pass
// can go through the list by index while the setters it calls run without the lock.
struct FixupRegistry {
  std::mutex lock;
  std::vector<TFixup> items;
  // Number of passes now running. Above zero no entry may be erased, since a pass holds indexes
  // into items.
  Integer passes = 0;
  // Count of entries that are not dropped, atomic so that callers can test for an empty list
  // without taking the lock.
  std::atomic<size_t> live{0};

  void Add(TFixup fixup) {
    std::lock_guard guard(lock);
    items.push_back(std::move(fixup));
    ++live;
  }
  // The caller holds the lock and passes an entry that is still live; dropping one twice would
  // count live down twice.
  void Drop(TFixup& fixup) {
    fixup.Instance = nullptr;
    --live;
  }
  // Called with the lock held. During a pass it does nothing, and the EndPass of the last running
  // pass does the erasing.
  void Compact() {
    if (passes == 0)
      std::erase_if(items, [](const TFixup& f) { return f.Instance == nullptr; });
  }
  // Runs resolve on each live entry of reader among the first `count`, taking it out first.
  template <class F>
  void Pass(const TReader* reader, F&& resolve) {
    size_t count;
    {
      std::lock_guard guard(lock);
      // The bound is fixed before the first call of resolve, so entries that resolve adds are left
      // for a later pass. Without it, a reference that is put back because its root is missing
      // would be met again without end.
      count = items.size();
      ++passes;
    }
    // A destructor does this so that the pass is also closed when resolve raises; otherwise passes
    // would stay above zero and dropped entries would pile up.
    struct EndPass {
      FixupRegistry* registry;
      ~EndPass() {
        std::lock_guard guard(registry->lock);
        --registry->passes;
        registry->Compact();
      }
    } endPass{this};
    for (size_t i = 0; i < count; ++i) {
      std::optional<TFixup> fixup;
      {
        std::lock_guard guard(lock);
        if (items[i].Instance && items[i].Reader == reader) {
          // Copied, because resolve runs unlocked and an Add from it may reallocate items.
          // Dropping the entry first also keeps a nested pass from setting the same reference
          // again.
          fixup = items[i];
          Drop(items[i]);
        }
      }
      if (fixup)
        resolve(*fixup);
    }
  }
  void DropReader(const TReader* reader) {
    std::lock_guard guard(lock);
    for (TFixup& f : items)
      if (f.Instance && f.Reader == reader)
        Drop(f);
    Compact();
  }
  void DropInstance(TPersistent* instance) {
    std::lock_guard guard(lock);
    for (TFixup& f : items)
      if (f.Instance && (f.Instance == instance || f.Root == instance))
        Drop(f);
    Compact();
  }
};

// Built on first use, so it does not depend on the order in which static objects of different
// source files are initialised.
FixupRegistry& Fixups() {
  static FixupRegistry registry;
  return registry;
}

struct FinderRegistry {
  std::mutex lock;
  std::vector<TFindGlobalComponent> finders;
};

FinderRegistry& Finders() {
  static FinderRegistry registry;
  return registry;
}

// "A.B.C": A among the root's components (or the root itself), else a global component; then
// B owned by A and C owned by B.
TComponent* FindReference(TComponent* root, const String& name) {
  size_t dot = name.find(u'.');
  String first = name.substr(0, dot);
  // For "DataModule1.Table1" first is "DataModule1". A component owned by the root wins over the
  // root's own name, and both win over a global component. A name without a dot makes first the
  // whole name and skips the loop below.
  TComponent* found = root->FindComponent(first);
  if (!found && SameText(root->Name(), first))
    found = root;
  if (!found)
    found = FindGlobalComponent(first);
  while (found && dot != String::npos) {
    size_t next = name.find(u'.', dot + 1);
    // On the last part next is npos and the computed length is huge, which substr cuts to the rest
    // of the name. The loop then ends because dot becomes npos.
    found = found->FindComponent(name.substr(dot + 1, next - dot - 1));
    dot = next;
  }
  return found;
}

void SetReference(const TFixup& fixup, TComponent* component) {
  AsReadError([&] {
    SetPropValue(fixup.Instance, *fixup.Prop, TPropValue(static_cast<TObject*>(component)));
  });
}

bool IsIntegerType(TValueType type) {
  return type == vaInt8 || type == vaInt16 || type == vaInt32 || type == vaInt64;
}

} // namespace

// Must run before the instance's memory goes, or a later pass would set a property on a dead
// object. The count test keeps this cheap when no reference is waiting.
void RemoveFixupReferences(TPersistent* instance) {
  FixupRegistry& registry = Fixups();
  if (registry.live.load() != 0)
    registry.DropInstance(instance);
}

void GlobalFixupReferences() {
  FixupRegistry& registry = Fixups();
  if (registry.live.load() == 0)
    return;
  registry.Pass(nullptr, [&](const TFixup& fixup) {
    TComponent* found = FindReference(fixup.Root, fixup.Name);
    if (!found) {
      // The pass has already taken the entry out, so it is put back to wait for the next call.
      registry.Add(fixup);
      return;
    }
    try {
      SetReference(fixup, found);
    } catch (...) {
      // One failing setter must not stop the other references, so the exception goes to the hook,
      // and one raised by the hook itself is swallowed. The entry is not put back and is not tried
      // again.
      try {
        if (TExceptionHook hook = ApplicationHandleException())
          hook(fixup.Root);
      } catch (...) {
      }
    }
  });
}

void RegisterFindGlobalComponent(TFindGlobalComponent finder) {
  FinderRegistry& r = Finders();
  std::lock_guard guard(r.lock);
  // A finder is held once however often it is registered, so a single unregister removes it.
  if (std::find(r.finders.begin(), r.finders.end(), finder) == r.finders.end())
    r.finders.push_back(finder);
}

void UnRegisterFindGlobalComponent(TFindGlobalComponent finder) {
  FinderRegistry& r = Finders();
  std::lock_guard guard(r.lock);
  std::erase(r.finders, finder);
}

TComponent* FindGlobalComponent(const String& name) {
  std::vector<TFindGlobalComponent> finders;
  {
    FinderRegistry& r = Finders();
    std::lock_guard guard(r.lock);
    // Works on a copy so that finders run without the lock and may themselves register or
    // unregister. The first finder with a result decides.
    finders = r.finders;
  }
  for (TFindGlobalComponent finder : finders)
    if (TComponent* found = finder(name))
      return found;
  return nullptr;
}

VCL_IMPLEMENT_CLASS(TReader)

// The name of a property that ReadPropertyNamed looks for among the defined properties.
struct TReader::PendingProperty {
  String Name;
  bool Found = false;
};

TReader::TReader(TStream* stream, Integer bufSize)
    : FStream(stream), FBuffer(static_cast<size_t>(std::max<Integer>(bufSize, 16))) {}

void TReader::Destroy() {
  // The buffer usually holds bytes beyond the form. With 4096 bytes fetched and 100 taken, the
  // stream is moved by -3996. A failing seek is ignored so that destruction goes on.
  if (FBufPos < FBufEnd) {
    try {
      FStream->Seek(Int64(FBufPos) - FBufEnd, soCurrent);
    } catch (...) {
    }
    FBufPos = FBufEnd;
  }
  inherited::Destroy();
}

// Call it only with the buffer used up, since it overwrites the contents. A short read is fine;
// getting no byte at all is the end of the data and raises.
void TReader::Fill() {
  Integer n = FStream->Read(FBuffer.data(), static_cast<Integer>(FBuffer.size()));
  if (n <= 0)
    throw EReadError(u"Stream read error");
  FBufPos = 0;
  FBufEnd = n;
}

uint8_t TReader::PeekByte() {
  if (FBufPos == FBufEnd)
    Fill();
  return FBuffer[static_cast<size_t>(FBufPos)];
}

void TReader::Read(void* buffer, Integer count) {
  auto* out = static_cast<uint8_t*>(buffer);
  // A value may straddle two buffer fills, so the copy goes on in pieces until count is met.
  while (count > 0) {
    if (FBufPos == FBufEnd)
      Fill();
    Integer n = std::min(count, FBufEnd - FBufPos);
    std::memcpy(out, FBuffer.data() + FBufPos, static_cast<size_t>(n));
    FBufPos += n;
    out += n;
    count -= n;
  }
}

// Grows with the bytes actually read, so a length that the data does not hold fails at the end
// of the data instead of allocating it.
std::string TReader::ReadBytes(Integer count) {
  // A stated length of 1000000 with 100 bytes behind it allocates one chunk of 65536 before the
  // read fails.
  constexpr Integer kChunk = 65536;
  std::string bytes;
  while (static_cast<Integer>(bytes.size()) < count) {
    size_t at = bytes.size();
    Integer n = std::min(kChunk, count - static_cast<Integer>(at));
    bytes.resize(at + static_cast<size_t>(n));
    Read(bytes.data() + at, n);
  }
  return bytes;
}

void TReader::SkipBytes(Integer count) {
  uint8_t scratch[256];
  while (count > 0) {
    Integer n = std::min<Integer>(count, sizeof scratch);
    Read(scratch, n);
    count -= n;
  }
}

Integer TReader::ReadLength() {
  auto length = ReadRaw<Integer>();
  // The length is stored as a signed number, so one with its top bit set arrives negative and is
  // refused here, before it reaches a size.
  if (length < 0)
    InvalidFormat();
  return length;
}

// Each caller lowers FDepth again when it leaves the level. Components, lists and collections
// share the one counter, so a mix of them is bounded too.
void TReader::EnterNesting() {
  if (FDepth >= kMaxNesting)
    throw EReadError(u"Form file nests too deeply");
  ++FDepth;
}

void TReader::ReadSignature() {
  char signature[4];
  Read(signature, 4);
  if (std::memcmp(signature, "TPF0", 4) != 0)
    InvalidFormat();
}

void TReader::ReadPrefix(TFilerFlags& flags, Integer& childPos) {
  flags = TFilerFlags();
  childPos = 0;
  // The prefix is optional, so the byte is only peeked at: below 0xF0 it is the length byte of the
  // class name and must stay unread. A prefix of 0xF3 means ffInherited and ffChildPos, and an
  // integer value follows it.
  if ((PeekByte() & 0xF0) != 0xF0)
    return;
  auto prefix = ReadRaw<uint8_t>();
  flags = TFilerFlags::FromBits(prefix & 0x0F);
  if (flags.Raw() != (prefix & 0x0F))
    InvalidFormat();
  if (flags.Contains(ffChildPos))
    childPos = ReadInteger();
}

TValueType TReader::ReadValue() {
  auto type = ReadRaw<uint8_t>();
  // Refusing larger bytes here means that the result is one of the declared types, which is why
  // SkipValue needs no default case.
  if (type > vaDouble)
    InvalidFormat();
  return static_cast<TValueType>(type);
}

TValueType TReader::NextValue() {
  uint8_t type = PeekByte();
  if (type > vaDouble)
    InvalidFormat();
  return static_cast<TValueType>(type);
}

void TReader::CheckValue(TValueType type) {
  if (ReadValue() != type)
    InvalidValue();
}

Int64 TReader::ReadIntValue(TValueType type) {
  switch (type) {
  case vaInt8:
    return ReadRaw<int8_t>();
  case vaInt16:
    return ReadRaw<int16_t>();
  case vaInt32:
    return ReadRaw<int32_t>();
  case vaInt64:
    return ReadRaw<int64_t>();
  default:
    InvalidValue();
  }
}

double TReader::ReadFloatValue(TValueType type) {
  switch (type) {
  case vaExtended: {
    uint8_t bytes[10];
    Read(bytes, 10);
    return filer::ExtendedToDouble(bytes);
  }
  case vaDouble:
  case vaDate:
    return ReadRaw<double>();
  case vaSingle:
    return ReadRaw<float>();
  case vaCurrency:
    // The eight bytes are a scaled integer: 123400 reads as 12.34.
    return static_cast<double>(ReadIntValue(vaInt64)) / 10000.0;
  default:
    // An integer is accepted where a float is expected, so a whole number may be stored in the
    // shorter form.
    return static_cast<double>(ReadIntValue(type));
  }
}

String TReader::ReadStringValue(TValueType type) {
  switch (type) {
  case vaString:
  case vaIdent: {
    return AnsiToString(ReadBytes(ReadRaw<uint8_t>()));
  }
  case vaLString:
    return AnsiToString(ReadBytes(ReadLength()));
  case vaUTF8String:
    return Utf8ToString(ReadBytes(ReadLength()));
  case vaWString: {
    Integer count = ReadLength();
    // The byte count is twice the unit count; the test keeps count * 2 from overflowing.
    if (count > std::numeric_limits<Integer>::max() / 2)
      InvalidFormat();
    std::string bytes = ReadBytes(count * 2);
    String text(static_cast<size_t>(count), u'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    return text;
  }
  default:
    InvalidValue();
  }
}

void TReader::ReadBinaryValue(TStream* dest) {
  Integer size = ReadLength();
  uint8_t chunk[4096];
  while (size > 0) {
    Integer n = std::min<Integer>(size, sizeof chunk);
    Read(chunk, n);
    dest->WriteBuffer(chunk, n);
    size -= n;
  }
}

Integer TReader::ReadInteger() {
  Int64 value = ReadInt64();
  // The check is on the value, not on the stored width: a vaInt64 holding 5 is accepted, one
  // holding 3000000000 is not.
  if (!std::in_range<Integer>(value))
    InvalidValue();
  return static_cast<Integer>(value);
}

Int64 TReader::ReadInt64() {
  return ReadIntValue(ReadValue());
}

bool TReader::ReadBoolean() {
  TValueType type = ReadValue();
  if (type != vaTrue && type != vaFalse)
    InvalidValue();
  return type == vaTrue;
}

double TReader::ReadFloat() {
  return ReadFloatValue(ReadValue());
}

String TReader::ReadString() {
  TValueType type = ReadValue();
  // ReadStringValue would take an identifier as text, so it is refused here first.
  if (type == vaIdent)
    InvalidValue();
  return ReadStringValue(type);
}

String TReader::ReadIdent() {
  switch (TValueType type = ReadValue()) {
  case vaIdent:
    return ReadStringValue(type);
  case vaFalse:
    return u"False";
  case vaTrue:
    return u"True";
  case vaNil:
    return u"nil";
  case vaNull:
    return u"Null";
  default:
    InvalidValue();
  }
}

String TReader::ReadStr() {
  // Names carry no type byte; passing vaString reads just the length byte and the characters.
  return ReadStringValue(vaString);
}

void TReader::SkipValue() {
  switch (TValueType type = ReadValue()) {
  case vaNull:
  case vaFalse:
  case vaTrue:
  case vaNil:
    break;
  case vaList:
    EnterNesting();
    while (!EndOfList())
      SkipValue();
    ReadListEnd();
    --FDepth;
    break;
  case vaInt8:
  case vaInt16:
  case vaInt32:
  case vaInt64:
    ReadIntValue(type);
    break;
  case vaExtended:
    SkipBytes(10);
    break;
  case vaSingle:
    SkipBytes(4);
    break;
  case vaDouble:
  case vaDate:
  case vaCurrency:
    SkipBytes(8);
    break;
  case vaString:
  case vaIdent:
    SkipBytes(ReadRaw<uint8_t>());
    break;
  case vaLString:
  case vaUTF8String:
  case vaBinary:
    SkipBytes(ReadLength());
    break;
  case vaWString: {
    Integer count = ReadLength();
    // Skipped in two halves of count bytes each, since doubling the count could overflow.
    SkipBytes(count);
    SkipBytes(count);
    break;
  }
  case vaSet:
    while (!ReadStr().empty()) {
    }
    break;
  case vaCollection:
    EnterNesting();
    while (!EndOfList()) {
      // An item may start with an integer before its list; it is read past and not used.
      if (IsIntegerType(NextValue()))
        ReadInt64();
      ReadListBegin();
      while (!EndOfList()) {
        ReadStr();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    --FDepth;
    break;
  }
}

void TReader::ReadCollection(TCollection* collection) {
  EnterNesting();
  // Changes are bracketed so that the collection can treat clearing and refilling as one update;
  // EndUpdate sits in the finally part to balance this call when an item fails to read.
  collection->BeginUpdate();
  TryFinally(
      [&] {
        collection->Clear();
        while (!EndOfList()) {
          if (IsIntegerType(NextValue()))
            ReadInt64();
          TCollectionItem* item = collection->Add();
          ReadListBegin();
          while (!EndOfList())
            ReadProperty(item);
          ReadListEnd();
        }
        ReadListEnd();
      },
      [&] { collection->EndUpdate(); });
  --FDepth;
}

TComponent* TReader::CreateComponent(const String& className) {
  // The cast gives null for a class that is not a component class, so such a class is refused with
  // the same error as an unknown one.
  auto cls = dynamic_cast<TComponentClass>(FindClass(className));
  if (!cls)
    throw EClassNotFound(Format(u"Class %s not found", {className}));
  // The root owns every component made here, however deep it is nested in the file, which is why
  // FindReference and inherited children can look names up directly in the root.
  return cls->Create(FRoot);
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  TFilerFlags flags;
  Integer childPos;
  ReadPrefix(flags, childPos);
  String className = ReadStr();
  String name = ReadStr();
  TComponent* createdRoot = nullptr;
  if (!root) {
    auto cls = dynamic_cast<TComponentClass>(FindClass(className));
    if (!cls)
      throw EClassNotFound(Format(u"Class %s not found", {className}));
    root = createdRoot = cls->Create(nullptr);
  }
  TComponentLoading ownLoading;
  // With a bracket supplied by the caller, Finish is left to the caller, so Loaded can wait until
  // several form files have been read.
  TComponentLoading& loading = FLoading ? *FLoading : ownLoading;
  FActiveLoading = &loading;
  FRoot = root;
  FCreated.clear();
  try {
    loading.Read(root, [&] {
      SetRootName(root, name, createdRoot != nullptr);
      ReadProperties(root);
    });
    ReadChildren(root);
    // Runs after all children exist, so a property may refer to a component stored later in the
    // file, and before Finish, so Loaded already sees the references set.
    ResolveFixups();
    if (!FLoading)
      loading.Finish();
  } catch (...) {
    Abandon(loading, createdRoot);
    throw;
  }
  FActiveLoading = nullptr;
  // The new root may be the one that earlier reads were waiting for, and dotted references of this
  // read were just queued as waiting.
  GlobalFixupReferences();
  return root;
}

// Leaves nothing of a failed read behind: its references, the components it made (the root
// too when it made it).
void TReader::Abandon(TComponentLoading& loading, TComponent* createdRoot) {
  // Done first, so that no queued reference of this read still points at a component about to be
  // freed.
  Fixups().DropReader(this);
  for (TComponent* component : FCreated)
    loading.Forget(component);
  if (createdRoot) {
    loading.Forget(createdRoot);
    // A created root owns the components in this list and frees them with itself; freeing them
    // again below would be a double free.
    FCreated.clear();
    createdRoot->Free();
  }
  while (!FCreated.empty()) {
    // Last made first, so nested components go before the ones they were read inside.
    TComponent* component = FCreated.back();
    FCreated.pop_back();
    component->Free();
  }
  FActiveLoading = nullptr;
}

// A root read at run time into an existing component takes a name that no other root and no
// other component of its owner has, by appending "_1", "_2" ...; in the designer it keeps its
// own name.
void TReader::SetRootName(TComponent* root, const String& name, bool created) {
  if (!created && root->ComponentState().Contains(csDesigning))
    return;
  if (created || name.empty()) {
    root->SetName(name);
    return;
  }
  auto taken = [&](const String& candidate) {
    TComponent* global = FindGlobalComponent(candidate);
    // Finding the root itself is no clash, so it can keep a name it already has.
    if (global && global != root)
      return true;
    TComponent* sibling = root->Owner() ? root->Owner()->FindComponent(candidate) : nullptr;
    return sibling && sibling != root;
  };
  String candidate = name;
  // With "Form1" and "Form1_1" in use, the loop tries both and settles on "Form1_2".
  for (Integer i = 1; taken(candidate); ++i)
    candidate = name + u"_" + IntToStr(i);
  root->SetName(candidate);
}

void TReader::ReadChildren(TComponent* parent) {
  while (!EndOfList())
    ReadChild(parent);
  ReadListEnd();
}

void TReader::ReadChild(TComponent* parent) {
  EnterNesting();
  TFilerFlags flags;
  Integer childPos;
  ReadPrefix(flags, childPos);
  String className = ReadStr();
  String name = ReadStr();
  TComponent* component;
  bool inherited = flags.Contains(ffInherited);
  if (inherited) {
    // An inherited child already exists in the root, made by an ancestor's form, and this file
    // only changes it. It is not entered in FCreated, so a failed read does not free it.
    component = FRoot->FindComponent(name);
    if (!component)
      throw EReadError(Format(u"Ancestor for '%s' not found", {name}));
  } else {
    component = CreateComponent(className);
    FCreated.push_back(component);
  }
  FActiveLoading->Read(component, [&] {
    if (!inherited)
      component->SetName(name);
    // The parent is set before the properties, so their setters can already rely on it.
    component->SetParentComponent(parent);
    ReadProperties(component);
  });
  // Outside the Read bracket: csReading of this component is cleared by now, while csLoading stays
  // until the bracket finishes.
  ReadChildren(component);
  --FDepth;
}

// Errors while reading a property name the component and the property.
void TReader::ReadProperties(TComponent* component) {
  while (!EndOfList()) {
    String path = ReadStr();
    try {
      ReadPropertyNamed(component, path);
    } catch (Exception& e) {
      String owner = component->Name().empty() ? component->ClassName() : component->Name();
      e.SetMessage(Format(u"Error reading %s.%s: %s", {owner, path, e.Message()}));
      throw;
    }
  }
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent* instance) {
  ReadPropertyNamed(instance, ReadStr());
}

void TReader::ReadPropertyNamed(TPersistent* instance, const String& path) {
  TPersistent* target = instance;
  size_t start = 0;
  // For "Font.Size" the loop steps from the instance to its Font object and leaves "Size" as the
  // name to set. Each step must give an existing persistent object that is not a component, since
  // components are stored as references and not in place.
  for (size_t dot; (dot = path.find(u'.', start)) != String::npos; start = dot + 1) {
    const TPropInfo* prop = FindPropInfo(target->ClassType(), path.substr(start, dot - start));
    TPersistent* nested = nullptr;
    if (prop && prop->Kind == tkClass)
      nested = dynamic_cast<TPersistent*>(std::get<TObject*>(GetPropValue(target, *prop)));
    if (!nested || Is<TComponent>(nested))
      throw EReadError(u"Invalid property path");
    target = nested;
  }
  String name = path.substr(start);
  if (const TPropInfo* prop = FindPropInfo(target->ClassType(), name)) {
    ReadPropValue(target, *prop);
    return;
  }
  PendingProperty pending{name};
  // The object is asked to define its extra properties with this reader as filer; its calls come
  // back to DefineProperty, and the one that matches FPending reads the value. The outer request
  // is saved because that value may hold a collection whose items come through here again.
  PendingProperty* outer = std::exchange(FPending, &pending);
  TryFinally([&] { CallDefineProperties(target, this); }, [&] { FPending = outer; });
  if (pending.Found)
    return;
  String message = Format(u"Property %s does not exist", {name});
  bool handled = false;
  if (FOnError)
    FOnError(this, message, handled);
  if (!handled)
    throw EReadError(message);
  // The name has been consumed, so the value must be too, or the next read would take its bytes
  // for a property name.
  SkipValue();
}

bool TReader::DefinedPropertyMatches(const String& name, bool canRead) {
  if (!FPending || FPending->Found || !canRead || !SameText(name, FPending->Name))
    return false;
  // Set before the value is read, so a second definition of the same name cannot consume the bytes
  // that follow.
  FPending->Found = true;
  return true;
}

void TReader::DefineProperty(const String& name, TReaderProc readData, TWriterProc, bool) {
  if (DefinedPropertyMatches(name, static_cast<bool>(readData)))
    readData(this);
}

void TReader::DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc, bool) {
  if (!DefinedPropertyMatches(name, static_cast<bool>(readData)))
    return;
  CheckValue(vaBinary);
  // The handler gets a private copy of the bytes. However much of it the handler reads, this
  // reader already stands just after the value.
  Owned<TMemoryStream> data(TMemoryStream::Create());
  ReadBinaryValue(data.get());
  data->SetPosition(0);
  readData(data.get());
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo& prop) {
  auto set = [&](TPropValue value) { AsReadError([&] { SetPropValue(instance, prop, value); }); };
  switch (prop.Kind) {
  case tkInteger:
  case tkInt64:
    // A property with named constants may be stored as a name or as a number, so the type is only
    // peeked at and ReadInt64 can still read it.
    if (prop.Idents && NextValue() == vaIdent) {
      Int64 value;
      if (!IdentToInt(*prop.Idents, ReadStringValue(ReadValue()), value))
        InvalidValue();
      set(value);
    } else {
      set(ReadInt64());
    }
    break;
  case tkEnumeration: {
    TValueType type = ReadValue();
    if ((type == vaTrue || type == vaFalse) && prop.EnumType == &BooleanInfo()) {
      set(Int64(type == vaTrue));
    } else if (type == vaIdent) {
      Integer value = GetEnumValue(*prop.EnumType, ReadStringValue(type));
      if (value < 0)
        InvalidValue();
      set(Int64(value));
    } else {
      InvalidValue();
    }
    break;
  }
  case tkSet: {
    CheckValue(vaSet);
    uint64_t bits = 0;
    for (String member = ReadStr(); !member.empty(); member = ReadStr()) {
      Integer bit = GetEnumValue(*prop.EnumType, member);
      // A negative result means an unknown member, and 64 or more would not fit the mask. Members
      // at positions 0 and 3 give bits 9.
      if (bit < 0 || bit >= 64)
        InvalidValue();
      bits |= uint64_t(1) << bit;
    }
    set(static_cast<Int64>(bits));
    break;
  }
  case tkFloat:
    set(ReadFloat());
    break;
  case tkString:
    set(ReadString());
    break;
  case tkClass:
    // A component property holds a reference by name, which is queued because the target may not
    // have been read yet. The entry keeps a pointer to prop, so the property description must
    // outlive the wait.
    if (prop.PropClass && prop.PropClass->InheritsFrom(TComponent::StaticClass())) {
      TValueType type = ReadValue();
      if (type == vaNil)
        set(static_cast<TObject*>(nullptr));
      else if (type == vaIdent)
        Fixups().Add({this, instance, &prop, FRoot, ReadStringValue(type)});
      else
        InvalidValue();
    } else {
      auto collection =
          dynamic_cast<TCollection*>(std::get<TObject*>(GetPropValue(instance, prop)));
      // The collection is filled in place, so the instance must already have one; it is not
      // created here.
      if (!collection || NextValue() != vaCollection)
        InvalidValue();
      ReadValue();
      ReadCollection(collection);
    }
    break;
  case tkMethod: {
    TValueType type = ReadValue();
    TMethod method;
    // Event handlers are bound by name to the root, whatever object the event belongs to; nil
    // assigns the empty method.
    if (type == vaIdent)
      method = {FRoot, ReadStringValue(type)};
    else if (type != vaNil)
      InvalidValue();
    AsReadError([&] { SetMethodProp(instance, prop, method); });
    break;
  }
  default:
    InvalidValue();
  }
}

// The references of this read: set when found; "Root.Name" ones that are not wait for their
// root; a plain name that the file does not hold leaves the property as it is.
void TReader::ResolveFixups() {
  FixupRegistry& registry = Fixups();
  registry.Pass(this, [&](const TFixup& fixup) {
    if (TComponent* found = FindReference(fixup.Root, fixup.Name)) {
      SetReference(fixup, found);
    } else if (fixup.Name.find(u'.') != String::npos) {
      TFixup waiting = fixup;
      // With Reader cleared, the entry no longer belongs to this read and is picked up by
      // GlobalFixupReferences, which passes over the entries without a reader.
      waiting.Reader = nullptr;
      registry.Add(waiting);
    }
  });
}

} // namespace vcl
