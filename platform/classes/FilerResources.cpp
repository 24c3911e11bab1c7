/*
 * Keeps form data in memory under names and turns it, or a form held in a stream or file, into
 * components. A lookup copies the registered bytes, wraps them in a memory stream and hands them
 * to the form reader, which first checks the format and converts a text form to binary. The
 * registry is the state shared between calls and sits behind one mutex. For an inherited
 * component, the resources found for its classes are applied to the same instance in turn, base
 * class first.
 */
#include "platform/classes/Filer.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace vcl {

namespace {

struct ResourceRegistry {
  std::mutex lock;
  // Names are unique without regard to case, because registration looks a name up before it
  // appends. Every access must hold the lock; Find does not take it itself.
  std::vector<std::pair<String, std::string>> items;

  auto Find(const String& name) {
    return std::find_if(items.begin(), items.end(),
                        [&](const auto& item) { return SameText(item.first, name); });
  }
};

ResourceRegistry& Resources() {
  static ResourceRegistry registry;
  return registry;
}

// Returns a copy, so the lock is released before the form is read. Reading under the lock would
// deadlock if it led back to the registry, since std::mutex is not recursive.
std::optional<std::string> FindResource(const String& name) {
  ResourceRegistry& r = Resources();
  std::lock_guard guard(r.lock);
  auto found = r.Find(name);
  if (found == r.items.end())
    return std::nullopt;
  return found->second;
}

// The stream's form file from its position as a binary form file: the stream itself when it
// holds one, else its text form converted into holder.
TStream* BinaryForm(TStream* stream, Owned<TMemoryStream>& holder) {
  if (TestStreamFormat(stream) == sofBinary)
    return stream;
  holder.reset(TMemoryStream::Create());
  ObjectTextToBinary(stream, holder.get());
  holder->SetPosition(0);
  return holder.get();
}

TComponent* ReadForm(TStream* stream, TComponent* instance, TComponentLoading* loading) {
  // Declared before the reader so that it is destroyed after it: the reader may be working on this
  // converted stream.
  Owned<TMemoryStream> converted;
  TStream* binary = BinaryForm(stream, converted);
  Owned<TReader> reader(TReader::Create(binary));
  reader->SetLoading(loading);
  return reader->ReadRootComponent(instance);
}

TComponent* ReadResource(const std::string& data, TComponent* instance,
                         TComponentLoading* loading) {
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteBuffer(data.data(), static_cast<Integer>(data.size()));
  stream->SetPosition(0);
  return ReadForm(stream.get(), instance, loading);
}

// The caller passes an index inside the text. Setting bit 0x20 lowers ASCII letters, so "OBJECT"
// matches, while "objects" fails because a letter follows the keyword.
bool StartsWithKeyword(const std::string& text, size_t at) {
  for (const char* keyword : {"object", "inherited", "inline"}) {
    size_t n = std::strlen(keyword);
    if (text.size() - at < n)
      continue;
    bool same = std::equal(keyword, keyword + n, text.begin() + static_cast<ptrdiff_t>(at),
                           [](char k, char c) { return k == (c | 0x20); });
    bool ends = text.size() - at == n || !std::isalnum(static_cast<unsigned char>(text[at + n]));
    if (same && ends)
      return true;
  }
  return false;
}

} // namespace

// Reads straight from the current position with no format check, so a text form is not converted
// here as it is in ReadForm.
TComponent* TStream::ReadComponent(TComponent* instance) {
  Owned<TReader> reader(TReader::Create(this));
  return reader->ReadRootComponent(instance);
}

void TStream::WriteDescendent(TComponent* instance, TComponent* ancestor) {
  Owned<TWriter> writer(TWriter::Create(this));
  writer->WriteDescendent(instance, ancestor);
}

// Looks at no more than 64 bytes and then restores the position, so the caller can read the form
// from its start. Blanks that fill the whole window give sofUnknown.
TStreamOriginalFormat TestStreamFormat(TStream* stream) {
  Int64 start = stream->Position();
  std::string head(64, '\0');
  head.resize(static_cast<size_t>(std::max<Integer>(stream->Read(head.data(), 64), 0)));
  stream->SetPosition(start);
  if (head.starts_with("TPF0"))
    return sofBinary;
  bool bom = head.starts_with("\xEF\xBB\xBF");
  size_t at = head.find_first_not_of(" \t\r\n", bom ? 3 : 0);
  if (at == std::string::npos || !StartsWithKeyword(head, at))
    return sofUnknown;
  return bom ? sofUTF8Text : sofText;
}

void RegisterFormResource(const String& name, std::string_view data) {
  ResourceRegistry& r = Resources();
  std::lock_guard guard(r.lock);
  auto found = r.Find(name);
  if (found == r.items.end())
    r.items.emplace_back(name, std::string(data));
  else
    found->second = std::string(data);
}

void UnRegisterFormResource(const String& name) {
  ResourceRegistry& r = Resources();
  std::lock_guard guard(r.lock);
  auto found = r.Find(name);
  if (found != r.items.end())
    r.items.erase(found);
}

bool FormResourceExists(const String& name) {
  return FindResource(name).has_value();
}

TComponent* ReadComponentRes(const String& resName, TComponent* instance) {
  std::optional<std::string> data = FindResource(resName);
  if (!data)
    throw EResNotFound(Format(u"Resource %s not found", {resName}));
  return ReadResource(*data, instance, nullptr);
}

// Collects the classes from the instance's own up to, but not including, rootAncestor, then walks
// them backwards so that a derived form overrides what its base form set. Running out of parents
// means rootAncestor is not an ancestor, and nothing is read. One loading object spans all the
// forms and is finished once, after the last.
bool InitInheritedComponent(TComponent* instance, TClass rootAncestor) {
  std::vector<TClass> chain;
  TClass cls = instance->ClassType();
  for (; cls && cls != rootAncestor; cls = cls->ClassParent())
    chain.push_back(cls);
  if (!cls)
    return false;
  TComponentLoading loading;
  bool found = false;
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    if (std::optional<std::string> data = FindResource((*c)->ClassName())) {
      ReadResource(*data, instance, &loading);
      found = true;
    }
  loading.Finish();
  return found;
}

TComponent* ReadComponentResFile(const String& fileName, TComponent* instance) {
  Owned<TFileStream> file(TFileStream::Create(fileName, fmOpenRead | fmShareDenyWrite));
  return ReadForm(file.get(), instance, nullptr);
}

void WriteComponentResFile(const String& fileName, TComponent* instance) {
  Owned<TFileStream> file(TFileStream::Create(fileName, fmCreate));
  file->WriteComponent(instance);
}

} // namespace vcl
