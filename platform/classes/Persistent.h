#pragma once
// Objects that can be assigned to one another and stored in form files.
#include "platform/classes/Object.h"
#include "platform/rtl/Interfaces.h"

#include <functional>

namespace vcl {

class TFiler;
class TReader;
class TWriter;
class TStream;

class TPersistent : public TObject {
  VCL_CLASS(TPersistent, TObject)

  // Copies Source into this object: Source's AssignTo(this) by default, so that either side
  // may know how to copy the other.
  virtual void Assign(TPersistent* source);
  // The class name alone, or the owner's name path, ".", and the class name when the owner
  // has a non-empty name path.
  virtual String GetNamePath();
  // Drops the references to components that a form file left waiting for this object.
  void Destroy() override;

protected:
  // Raises EConvertError "Cannot assign a %s to a %s" (the source's class name, or nil).
  virtual void AssignTo(TPersistent* dest);
  // Declares the properties that the form files store beside the published ones.
  virtual void DefineProperties(TFiler* filer);
  virtual TPersistent* GetOwner() { return nullptr; }
  [[noreturn]] void AssignError(TPersistent* source);

  TPersistent() = default;

  friend class TFiler;
};

// Drops the references that form files left waiting, by name, to be set on instance or to be
// looked up in instance as their root.
void RemoveFixupReferences(TPersistent* instance);

using TReaderProc = std::function<void(TReader* Reader)>;
using TWriterProc = std::function<void(TWriter* Writer)>;
using TStreamProc = std::function<void(TStream* Stream)>;

// What the form-file reader and writer offer an object's DefineProperties: properties of its
// own, read and written by the object through the reader or writer, or as bytes of a stream.
// HasData says whether the writer stores the property.
class TFiler : public TObject {
  VCL_CLASS(TFiler, TObject)

  virtual void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData,
                              bool hasData);
  // The stream handed to readData and writeData holds exactly the property's bytes.
  virtual void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData,
                                    bool hasData);

  // The same object in the form this one inherits from, which the writer compares with; nil
  // when there is none.
  TPersistent* Ancestor() const { return FAncestor; }
  void SetAncestor(TPersistent* ancestor) { FAncestor = ancestor; }

protected:
  TFiler() = default;
  // Lets the reader and writer call an object's DefineProperties.
  static void CallDefineProperties(TPersistent* instance, TFiler* filer) {
    instance->DefineProperties(filer);
  }

private:
  TPersistent* FAncestor = nullptr;
};

// An object that can write its content into a stream and read it back, such as a graphic.
// Objects of the class tree are not reference-counted: ask for it with dynamic_cast.
class IStreamPersist {
public:
  static constexpr TGUID IID = StringToGUID(u"{B8CD12A3-267A-11D4-83DA-00C04F60B2DD}");

  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;

protected:
  ~IStreamPersist() = default;
};

} // namespace vcl
