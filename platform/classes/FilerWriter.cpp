#include "platform/classes/Collections.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FilerFormat.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

bool IsAscii(const String& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

bool HasUnpairedSurrogate(const String& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return true;
  }
  return false;
}

Integer CheckedLength(size_t length) {
  if (length > static_cast<size_t>(std::numeric_limits<Integer>::max()))
    throw EWriteError(u"Value too long for a form file");
  return static_cast<Integer>(length);
}

// The property of the ancestor that corresponds to prop, when the ancestor has one of its kind.
const TPropInfo* AncestorProperty(TPersistent* ancestor, const TPropInfo& prop) {
  if (!ancestor)
    return nullptr;
  const TPropInfo* found = FindPropInfo(ancestor->ClassType(), prop.Name);
  return found && found->Kind == prop.Kind ? found : nullptr;
}

TObject* ObjectValue(TPersistent* instance, const TPropInfo& prop) {
  return std::get<TObject*>(GetPropValue(instance, prop));
}

// How a component is named from lookupRoot: its name when the root owns it (or is it), else its
// owner's name and its own; empty when it cannot be named.
String ReferenceName(TComponent* component, TComponent* lookupRoot) {
  if (!component || component->Name().empty())
    return String();
  if (component == lookupRoot || component->Owner() == lookupRoot)
    return component->Name();
  TComponent* owner = component->Owner();
  if (owner && !owner->Name().empty())
    return owner->Name() + u"." + component->Name();
  return String();
}

} // namespace

VCL_IMPLEMENT_CLASS(TWriter)

void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
  FRoot = root;
  FRootAncestor = ancestor;
  WriteSignature();
  WriteComponent(root, ancestor);
}

void TWriter::WriteComponent(TComponent* component, TComponent* ancestor) {
  TComponentState state = component->FComponentState;
  component->FComponentState.Include(csWriting);
  TPersistent* outer = Ancestor();
  TryFinally(
      [&] {
        TFilerFlags flags;
        if (ancestor)
          flags.Include(ffInherited);
        WritePrefix(flags, 0);
        WriteStr(component->ClassName());
        WriteStr(component->Name());
        SetAncestor(ancestor);
        WriteProperties(component);
        WriteListEnd();
        component->GetChildren(
            [&](TComponent* child) {
              TComponent* childAncestor =
                  FRootAncestor ? FRootAncestor->FindComponent(child->Name()) : nullptr;
              WriteComponent(child, childAncestor);
            },
            FRoot);
        WriteListEnd();
      },
      [&] {
        SetAncestor(outer);
        if (!state.Contains(csWriting))
          component->FComponentState.Exclude(csWriting);
      });
}

void TWriter::WriteSignature() {
  Write("TPF0", 4);
}

void TWriter::WritePrefix(TFilerFlags flags, Integer childPos) {
  if (flags.Empty())
    return;
  uint8_t prefix = 0xF0 | flags.Raw();
  Write(&prefix, 1);
  if (flags.Contains(ffChildPos))
    WriteInteger(childPos);
}

void TWriter::WriteValue(TValueType type) {
  Write(&type, 1);
}

void TWriter::WriteInteger(Int64 value) {
  if (std::in_range<int8_t>(value))
    WriteTyped(vaInt8, static_cast<int8_t>(value));
  else if (std::in_range<int16_t>(value))
    WriteTyped(vaInt16, static_cast<int16_t>(value));
  else if (std::in_range<int32_t>(value))
    WriteTyped(vaInt32, static_cast<int32_t>(value));
  else
    WriteTyped(vaInt64, value);
}

void TWriter::WriteFloat(double value) {
  uint8_t bytes[10];
  filer::DoubleToExtended(value, bytes);
  WriteValue(vaExtended);
  Write(bytes, 10);
}

void TWriter::WriteDouble(double value) {
  WriteTyped(vaDouble, value);
}

void TWriter::WriteSingle(float value) {
  WriteTyped(vaSingle, value);
}

void TWriter::WriteCurrency(Int64 raw) {
  WriteTyped(vaCurrency, raw);
}

void TWriter::WriteDate(double value) {
  WriteTyped(vaDate, value);
}

void TWriter::WriteString(const String& value) {
  if (!IsAscii(value) && HasUnpairedSurrogate(value)) {
    WriteWideString(value);
    return;
  }
  std::string bytes = IsAscii(value) ? StringToAnsi(value) : StringToUtf8(value);
  Integer length = CheckedLength(bytes.size());
  if (!IsAscii(value)) {
    WriteValue(vaUTF8String);
    Write(&length, 4);
  } else if (length <= 255) {
    auto shortLength = static_cast<uint8_t>(length);
    WriteValue(vaString);
    Write(&shortLength, 1);
  } else {
    WriteValue(vaLString);
    Write(&length, 4);
  }
  Write(bytes.data(), length);
}

void TWriter::WriteWideString(const String& value) {
  Integer count = CheckedLength(value.size());
  if (count > std::numeric_limits<Integer>::max() / 2)
    throw EWriteError(u"Value too long for a form file");
  WriteValue(vaWString);
  Write(&count, 4);
  Write(value.data(), count * 2);
}

void TWriter::WriteIdent(const String& ident) {
  if (SameText(ident, u"False"))
    WriteValue(vaFalse);
  else if (SameText(ident, u"True"))
    WriteValue(vaTrue);
  else if (SameText(ident, u"nil"))
    WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteStr(const String& value) {
  std::string bytes = StringToAnsi(value);
  if (bytes.size() > 255)
    throw EWriteError(Format(u"Name too long for a form file: %s", {value}));
  auto length = static_cast<uint8_t>(bytes.size());
  Write(&length, 1);
  Write(bytes.data(), length);
}

void TWriter::WriteBinary(const void* data, Integer size) {
  WriteValue(vaBinary);
  Write(&size, 4);
  Write(data, size);
}

// The items with their properties; each item compared with the ancestor collection's item at
// its index (the filer's ancestor, when it is a collection).
void TWriter::WriteCollection(TCollection* collection) {
  auto ancestor = dynamic_cast<TCollection*>(Ancestor());
  TPersistent* outer = Ancestor();
  String outerPath = std::exchange(FPropPath, String());
  WriteValue(vaCollection);
  TryFinally(
      [&] {
        for (Integer i = 0; i < collection->Count(); ++i) {
          SetAncestor(ancestor && i < ancestor->Count() ? ancestor->Items(i) : nullptr);
          WriteListBegin();
          WriteProperties(collection->Items(i));
          WriteListEnd();
        }
      },
      [&] {
        SetAncestor(outer);
        FPropPath = outerPath;
      });
  WriteListEnd();
}

// Without an ancestor a collection is as good as stored when it is empty; with one, when both
// store the same items.
bool TWriter::CollectionsEqual(TCollection* collection, TCollection* ancestor) {
  if (!ancestor)
    return collection->Count() == 0;
  if (collection->Count() != ancestor->Count())
    return false;
  auto image = [](TCollection* c, TComponent* root) {
    Owned<TMemoryStream> stream(TMemoryStream::Create());
    Owned<TWriter> writer(TWriter::Create(stream.get()));
    writer->FRoot = root;
    writer->WriteCollection(c);
    const auto* bytes = static_cast<const uint8_t*>(stream->Memory());
    return std::vector<uint8_t>(bytes, bytes + stream->Size());
  };
  return image(collection, FRoot) == image(ancestor, FRootAncestor);
}

void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo* prop : GetPropList(instance->ClassType()))
    if (IsStoredProp(instance, *prop))
      WriteProperty(instance, *prop);
  CallDefineProperties(instance, this);
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop) {
  TPersistent* ancestor = Ancestor();
  const TPropInfo* ancestorProp = AncestorProperty(ancestor, prop);
  if (prop.Kind == tkClass) {
    WriteObjectProperty(instance, prop, ancestor, ancestorProp);
    return;
  }
  if (prop.Kind == tkMethod) {
    WriteEventProperty(instance, prop, ancestor, ancestorProp);
    return;
  }
  if (!prop.Set)
    return;
  TPropValue value = GetPropValue(instance, prop);
  if (ancestorProp ? value == GetPropValue(ancestor, *ancestorProp)
                   : IsDefaultPropValue(instance, prop))
    return;
  WritePropName(prop.Name);
  switch (prop.Kind) {
  case tkInteger:
  case tkInt64:
    if (String ident = prop.Idents ? IntToIdent(*prop.Idents, std::get<Int64>(value)) : String();
        !ident.empty()) {
      WriteValue(vaIdent);
      WriteStr(ident);
    } else {
      WriteInteger(std::get<Int64>(value));
    }
    break;
  case tkEnumeration:
    if (prop.EnumType == &BooleanInfo()) {
      WriteBoolean(std::get<Int64>(value) != 0);
    } else {
      WriteValue(vaIdent);
      WriteStr(GetEnumName(*prop.EnumType, std::get<Int64>(value)));
    }
    break;
  case tkSet: {
    auto bits = static_cast<uint64_t>(std::get<Int64>(value));
    WriteValue(vaSet);
    for (Integer bit = 0; bit < 64; ++bit)
      if ((bits >> bit) & 1)
        WriteStr(GetEnumName(*prop.EnumType, bit));
    WriteStr(String());
    break;
  }
  case tkFloat:
    WriteFloat(std::get<double>(value));
    break;
  case tkString:
    WriteString(std::get<String>(value));
    break;
  default:
    throw EWriteError(Format(u"Property %s cannot be written", {prop.Name}));
  }
}

// A component reference as the component's name; a nested persistent object as its own
// properties under "Name.", compared with the ancestor's object; a collection as its items.
void TWriter::WriteObjectProperty(TPersistent* instance, const TPropInfo& prop,
                                  TPersistent* ancestor, const TPropInfo* ancestorProp) {
  TObject* value = ObjectValue(instance, prop);
  TObject* ancestorValue = ancestorProp ? ObjectValue(ancestor, *ancestorProp) : nullptr;
  if (prop.PropClass && prop.PropClass->InheritsFrom(TComponent::StaticClass())) {
    if (!prop.Set)
      return;
    auto reference = dynamic_cast<TComponent*>(value);
    String name = ReferenceName(reference, FRoot);
    if (reference && name.empty())
      return;
    if (ancestorProp) {
      auto ancestorReference = dynamic_cast<TComponent*>(ancestorValue);
      if (!reference == !ancestorReference &&
          SameText(name, ReferenceName(ancestorReference, FRootAncestor)))
        return;
    } else if (!reference) {
      return;
    }
    WritePropName(prop.Name);
    if (reference) {
      WriteValue(vaIdent);
      WriteStr(name);
    } else {
      WriteValue(vaNil);
    }
    return;
  }
  auto nested = dynamic_cast<TPersistent*>(value);
  if (!nested || Is<TComponent>(nested))
    return;
  auto nestedAncestor = dynamic_cast<TPersistent*>(ancestorValue);
  TPersistent* outer = Ancestor();
  if (auto collection = dynamic_cast<TCollection*>(nested)) {
    if (CollectionsEqual(collection, dynamic_cast<TCollection*>(nestedAncestor)))
      return;
    WritePropName(prop.Name);
    SetAncestor(nestedAncestor);
    TryFinally([&] { WriteCollection(collection); }, [&] { SetAncestor(outer); });
    return;
  }
  String outerPath = FPropPath;
  FPropPath += prop.Name + u".";
  SetAncestor(nestedAncestor);
  TryFinally([&] { WriteProperties(nested); },
             [&] {
               SetAncestor(outer);
               FPropPath = outerPath;
             });
}

// The name of the root's published method the event is bound to; handlers of other objects
// are not stored.
void TWriter::WriteEventProperty(TPersistent* instance, const TPropInfo& prop,
                                 TPersistent* ancestor, const TPropInfo* ancestorProp) {
  if (!prop.SetMethod)
    return;
  TMethod method = GetMethodProp(instance, prop);
  String name = method.Data && method.Data == FRoot ? method.Name : String();
  if (ancestorProp) {
    TMethod inherited = GetMethodProp(ancestor, *ancestorProp);
    String inheritedName =
        inherited.Data && inherited.Data == FRootAncestor ? inherited.Name : String();
    if (SameText(name, inheritedName))
      return;
  } else if (name.empty()) {
    return;
  }
  WritePropName(prop.Name);
  if (name.empty()) {
    WriteValue(vaNil);
  } else {
    WriteValue(vaIdent);
    WriteStr(name);
  }
}

void TWriter::DefineProperty(const String& name, TReaderProc, TWriterProc writeData, bool hasData) {
  if (!hasData || !writeData)
    return;
  WritePropName(name);
  writeData(this);
}

void TWriter::DefineBinaryProperty(const String& name, TStreamProc, TStreamProc writeData,
                                   bool hasData) {
  if (!hasData || !writeData)
    return;
  Owned<TMemoryStream> data(TMemoryStream::Create());
  writeData(data.get());
  WritePropName(name);
  WriteBinary(data->Memory(), CheckedLength(static_cast<size_t>(data->Size())));
}

} // namespace vcl
