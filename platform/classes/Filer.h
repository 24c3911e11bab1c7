#pragma once
// Form files: the reader and writer of the binary form-file format, its text form, form
// resources, and the component references that wait for a component of another root.
//
// A binary form file is the signature "TPF0" and one component: an optional prefix byte
// (0xF0 | filer flags, followed by the child position when ffChildPos is set), the class name
// and the component's name as short strings (a length byte and the bytes), the properties
// (each a short-string name, dotted for nested objects, and a value), an empty name, the child
// components, and a zero byte. Values begin with their TValueType byte; integers are
// little-endian; lists, sets and collections end with a zero byte (or an empty name).
#include "platform/classes/Component.h"
#include "platform/classes/Streams.h"

#include <string_view>

namespace vcl {

class TCollection;

// Text that is no valid text form of a form file.
VCL_DECLARE_EXCEPTION(EParserError, EFilerError)
// A form resource that is not registered.
VCL_DECLARE_EXCEPTION(EResNotFound, Exception)

enum TValueType : uint8_t {
  vaNull,       // end of a list
  vaList,       // values up to vaNull
  vaInt8,       // 1 byte
  vaInt16,      // 2 bytes
  vaInt32,      // 4 bytes
  vaExtended,   // 10 bytes: the 80-bit extended format
  vaString,     // length byte and 8-bit text
  vaIdent,      // length byte and an identifier
  vaFalse,      //
  vaTrue,       //
  vaBinary,     // 4-byte length and the bytes
  vaSet,        // identifiers (short strings) up to an empty one
  vaLString,    // 4-byte length and 8-bit text
  vaNil,        //
  vaCollection, // items up to vaNull: an optional integer, then vaList with the item's properties
  vaSingle,     // 4 bytes
  vaCurrency,   // 8 bytes: a count of 1/10000
  vaDate,       // 8 bytes: a double of days
  vaWString,    // 4-byte count of UTF-16 units and the units
  vaInt64,      // 8 bytes
  vaUTF8String, // 4-byte length and UTF-8 text
  vaDouble,     // 8 bytes
};

enum TFilerFlag : uint8_t { ffInherited, ffChildPos, ffInline };
using TFilerFlags = Set<TFilerFlag, 3>;

// Called for a property the object does not have; setting Handled skips its value.
using TReaderError = std::function<void(TReader* Reader, const String& Message, bool& Handled)>;

// Reads form files. Components are created through their class (found in the class registry)
// with the root as owner, read in the loading bracket (setters only store while csLoading is
// set), references are set once all components of the file exist, and Loaded then runs for
// each component in reading order. Bad or truncated input raises EReadError (EClassNotFound for
// an unknown class); the components made by the failed read are freed.
class TReader : public TFiler {
  VCL_CLASS(TReader, TFiler)

  static TReader* Create(TStream* stream, Integer bufSize = 4096) {
    return Construct(new TReader(stream, bufSize));
  }
  // Puts the stream back to just after the bytes the reader took.
  void Destroy() override;

  // The signature and the root component, read into root or, when root is nil, into a new
  // component of the stored class without owner. The root read.
  TComponent* ReadRootComponent(TComponent* root);
  // Reads into loading, whose Finish the caller then runs, instead of into a bracket of the
  // reader's own (for several form files of one component).
  void SetLoading(TComponentLoading* loading) { FLoading = loading; }

  // The value primitives, for DefineProperty readers and the text conversion.
  void ReadSignature();
  void ReadPrefix(TFilerFlags& flags, Integer& childPos);
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList() { return PeekByte() == vaNull; }
  // Reads a value type and raises EReadError "Invalid property value" unless it is type.
  void CheckValue(TValueType type);
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  Integer ReadInteger();
  Int64 ReadInt64();
  bool ReadBoolean();
  double ReadFloat();
  String ReadString();
  // An identifier; vaFalse, vaTrue, vaNil and vaNull read as "False", "True", "nil", "Null".
  String ReadIdent();
  // A short string (names).
  String ReadStr();
  // The items of a collection value (after vaCollection) into collection, which is cleared.
  void ReadCollection(TCollection* collection);
  void SkipValue();
  // The payload of a value whose type ReadValue gave: vaInt8 .. vaInt64; the float types and
  // integers; the text types. EReadError for another type.
  Int64 ReadIntValue(TValueType type);
  double ReadFloatValue(TValueType type);
  String ReadStringValue(TValueType type);
  // The bytes of a vaBinary value (after its type) appended to dest.
  void ReadBinaryValue(TStream* dest);
  // Exactly count bytes, else EReadError "Stream read error".
  void Read(void* buffer, Integer count);

  void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData,
                            bool hasData) override;

  TComponent* Root() const { return FRoot; }
  const TReaderError& OnError() const { return FOnError; }
  void SetOnError(TReaderError handler) { FOnError = std::move(handler); }

protected:
  TReader(TStream* stream, Integer bufSize);

private:
  struct PendingProperty;

  uint8_t PeekByte();
  void Fill();
  template <class T>
  T ReadRaw() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  std::string ReadBytes(Integer count);
  void SkipBytes(Integer count);
  Integer ReadLength();
  void EnterNesting();
  void ReadChildren(TComponent* parent);
  void ReadChild(TComponent* parent);
  TComponent* CreateComponent(const String& className);
  void ReadProperties(TComponent* component);
  void ReadProperty(TPersistent* instance);
  void ReadPropertyNamed(TPersistent* instance, const String& path);
  void ReadPropValue(TPersistent* instance, const TPropInfo& prop);
  bool DefinedPropertyMatches(const String& name, bool canRead);
  void SetRootName(TComponent* root, const String& name, bool created);
  void ResolveFixups();
  void Abandon(TComponentLoading& loading, TComponent* createdRoot);

  TStream* FStream;
  std::vector<uint8_t> FBuffer;
  Integer FBufPos = 0;
  Integer FBufEnd = 0;
  Integer FDepth = 0;
  TComponent* FRoot = nullptr;
  TComponentLoading* FLoading = nullptr;
  TComponentLoading* FActiveLoading = nullptr;
  std::vector<TComponent*> FCreated;
  PendingProperty* FPending = nullptr;
  TReaderError FOnError;
};

// Writes form files. A property is written when its stored test holds and, without an
// ancestor, it differs from its default (properties without default are always written, nil
// references and unassigned events never); with an ancestor, when it differs from the
// ancestor's value. Nested persistent objects write their properties under "Name."; events
// write the name of the root's published method they are bound to.
class TWriter : public TFiler {
  VCL_CLASS(TWriter, TFiler)

  static TWriter* Create(TStream* stream) { return Construct(new TWriter(stream)); }

  // The signature and root; with an ancestor (the same form as its ancestor form made it),
  // only what differs from it, the components the ancestor has marked as inherited.
  void WriteDescendent(TComponent* root, TComponent* ancestor);
  void WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

  void WriteSignature();
  void WritePrefix(TFilerFlags flags, Integer childPos);
  void WriteValue(TValueType type);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // The smallest of vaInt8 .. vaInt64 that holds the value.
  void WriteInteger(Int64 value);
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  // As vaExtended.
  void WriteFloat(double value);
  void WriteDouble(double value);
  void WriteSingle(float value);
  // raw is a count of 1/10000.
  void WriteCurrency(Int64 raw);
  void WriteDate(double value);
  // ASCII text as vaString (up to 255 characters) or vaLString, other text as vaUTF8String, or
  // as vaWString when it holds an unpaired surrogate.
  void WriteString(const String& value);
  void WriteWideString(const String& value);
  // "False", "True" and "nil" (any case) as vaFalse, vaTrue, vaNil, others as vaIdent.
  void WriteIdent(const String& ident);
  // A short string; EWriteError beyond 255 bytes.
  void WriteStr(const String& value);
  void WriteBinary(const void* data, Integer size);
  void WriteCollection(TCollection* collection);
  void WriteProperties(TPersistent* instance);
  void Write(const void* buffer, Integer count) { FStream->WriteBuffer(buffer, count); }

  void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData,
                            bool hasData) override;

  TComponent* Root() const { return FRoot; }
  TComponent* RootAncestor() const { return FRootAncestor; }

protected:
  explicit TWriter(TStream* stream) : FStream(stream) {}

private:
  // The value type and the value's bytes.
  template <class T>
  void WriteTyped(TValueType type, T value) {
    WriteValue(type);
    Write(&value, sizeof value);
  }
  void WriteComponent(TComponent* component, TComponent* ancestor);
  void WriteProperty(TPersistent* instance, const TPropInfo& prop);
  void WriteObjectProperty(TPersistent* instance, const TPropInfo& prop,
                           TPersistent* ancestorInstance, const TPropInfo* ancestorProp);
  void WriteEventProperty(TPersistent* instance, const TPropInfo& prop,
                          TPersistent* ancestorInstance, const TPropInfo* ancestorProp);
  void WritePropName(const String& name) { WriteStr(FPropPath + name); }
  bool CollectionsEqual(TCollection* collection, TCollection* ancestor);

  TStream* FStream;
  TComponent* FRoot = nullptr;
  TComponent* FRootAncestor = nullptr;
  String FPropPath;
};

// Looks up a component by name among the roots that exist (forms, data modules), for references
// of the form "Root.Name". Finders are registered explicitly (the screen registers its own).
using TFindGlobalComponent = TComponent* (*)(const String& name);
void RegisterFindGlobalComponent(TFindGlobalComponent finder);
void UnRegisterFindGlobalComponent(TFindGlobalComponent finder);
TComponent* FindGlobalComponent(const String& name);
// Sets the references "Root.Name" that earlier reads left waiting and whose root now exists.
// A setter that raises hands its exception to the application's exception hook.
void GlobalFixupReferences();

enum TStreamOriginalFormat : uint8_t { sofUnknown, sofBinary, sofText, sofUTF8Text };
// What the stream holds from its position (which it keeps): a binary form file, its text form
// (sofUTF8Text: after a UTF-8 byte order mark), or neither.
TStreamOriginalFormat TestStreamFormat(TStream* stream);

// The text form of a binary form file, from the input's position, as UTF-8 text with LF line
// ends; and back. The text form is "object Name: TClass" (or "inherited", "inline"), the
// properties as "Name = value", the children, and "end", each level indented by two blanks.
// Bad binary input raises EReadError, bad text EParserError "<message> on line <n>".
void ObjectBinaryToText(TStream* input, TStream* output);
void ObjectTextToBinary(TStream* input, TStream* output);

// Form resources compiled into a library: the form file of a class (binary, or its text form),
// under the class name. Registered explicitly at package initialisation; registering a name
// again replaces its data.
void RegisterFormResource(const String& name, std::string_view data);
void UnRegisterFormResource(const String& name);
bool FormResourceExists(const String& name);
// Reads the resource into instance (nil: a new component of the stored class); EResNotFound
// "Resource %s not found" when there is none.
TComponent* ReadComponentRes(const String& resName, TComponent* instance);
// Reads into instance the resources of its class and of its ancestors below rootAncestor, the
// ancestors' first, in one loading bracket; false when none of them has a resource.
bool InitInheritedComponent(TComponent* instance, TClass rootAncestor);
// A form file (binary or text) read into instance, and instance written as a binary form file.
TComponent* ReadComponentResFile(const String& fileName, TComponent* instance);
void WriteComponentResFile(const String& fileName, TComponent* instance);

} // namespace vcl
