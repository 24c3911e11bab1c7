#pragma once
// Streams: the abstract stream, streams over file handles and files, and memory streams.
#include "platform/classes/Object.h"
#include "platform/rtl/Types.h"

namespace vcl {

class TComponent;

// Origins of the 32-bit Seek.
constexpr Word soFromBeginning = 0;
constexpr Word soFromCurrent = 1;
constexpr Word soFromEnd = 2;
// Origins of the 64-bit Seek.
enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// File stream modes: fmCreate, or one access mode combined with one share mode. Share modes are
// accepted and have no effect on this platform.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// A descendant overrides Read, Write and the 32-bit Seek (the 64-bit Seek of the base reaches
// it), or both forms of Seek; likewise SetSize when it can change its size. A descendant that
// overrides one overload of Seek or SetSize writes "using TStream::Seek;" so that both stay
// visible.
class TStream : public TObject {
  VCL_CLASS(TStream, TObject)

protected:
  // Through Seek: remembers the position, seeks to the end, seeks back.
  virtual Int64 GetSize();

public:
  // The base of the 32-bit form raises EStreamError; the base of the 64-bit form reaches it.
  virtual void SetSize(Integer newSize);
  virtual void SetSize(Int64 newSize);
  // The number of bytes read or written; the base bodies raise EAbstractError.
  virtual Integer Read(void* buffer, Integer count);
  virtual Integer Write(const void* buffer, Integer count);
  // origin is soFromBeginning, soFromCurrent or soFromEnd; the new position. The base body
  // raises EAbstractError.
  virtual Integer Seek(Integer offset, Word origin);
  // Reaches the 32-bit form; ERangeError for an offset that it cannot take.
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin);

  Int64 Position() { return Seek(Int64(0), soCurrent); }
  void SetPosition(Int64 position) { Seek(position, soBeginning); }
  Int64 Size() { return GetSize(); }

  // Exactly count bytes, else EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, Integer count);
  void WriteBuffer(const void* buffer, Integer count);
  // Copies count bytes from source's position; count 0 copies all of source from position 0.
  // The number of bytes copied.
  Int64 CopyFrom(TStream* source, Int64 count);

  // A binary form file (Filer.h) from the position into instance, or into a new component of
  // the stored class when instance is nil; the stream is left just after it.
  TComponent* ReadComponent(TComponent* instance);
  // instance as a binary form file; with an ancestor, only what differs from it.
  void WriteComponent(TComponent* instance) { WriteDescendent(instance, nullptr); }
  void WriteDescendent(TComponent* instance, TComponent* ancestor);

protected:
  TStream() = default;
  // For descendants that override the 64-bit forms: the 32-bit forms through them (ERangeError
  // for a position the 32-bit result cannot hold).
  Integer SeekThrough64(Integer offset, Word origin);
  void SetSizeThrough64(Integer newSize) { SetSize(Int64(newSize)); }
};

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
  VCL_CLASS(THandleStream, TStream)

  static THandleStream* Create(Integer handle) { return Construct(new THandleStream(handle)); }

  Integer Handle() const { return FHandle; }
  // 0 when the system call fails.
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Integer Seek(Integer offset, Word origin) override { return SeekThrough64(offset, origin); }
  // -1 when the system call fails.
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Integer newSize) override { SetSizeThrough64(newSize); }
  // EOSError when the file cannot be resized; a position past the new end moves to the end.
  void SetSize(Int64 newSize) override;
  // Makes what was written durable (on the disk); false when the system reports a failure.
  bool Flush();

protected:
  explicit THandleStream(Integer handle) : FHandle(handle) {}

  Integer FHandle;
};

// A stream over a file that it opens and closes. EFOpenError "Cannot open file "%s". %s" or
// EFCreateError "Cannot create file "%s". %s", with the system's message, when that fails.
class TFileStream : public THandleStream {
  VCL_CLASS(TFileStream, THandleStream)

  // rights are the permission bits of a file that fmCreate makes.
  static TFileStream* Create(const String& fileName, Word mode, Cardinal rights = 0666);

  const String& FileName() const { return FFileName; }

protected:
  TFileStream(const String& fileName, Integer handle)
      : THandleStream(handle), FFileName(fileName) {}
  ~TFileStream() override;

private:
  String FFileName;
};

// A stream over a block of memory that a descendant provides. Positions may lie beyond the
// end; reading there gives nothing.
class TCustomMemoryStream : public TStream {
  VCL_CLASS(TCustomMemoryStream, TStream)

  void* Memory() const { return FMemory; }
  Integer Read(void* buffer, Integer count) override;
  Integer Seek(Integer offset, Word origin) override { return SeekThrough64(offset, origin); }
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  // Writes the whole memory, whatever the position.
  void SaveToStream(TStream* stream);
  void SaveToFile(const String& fileName);

protected:
  TCustomMemoryStream() = default;
  Int64 GetSize() override { return FSize; }
  void SetPointer(void* memory, Int64 size);

  Int64 FPosition = 0;

private:
  void* FMemory = nullptr;
  Int64 FSize = 0;
};

// A memory stream that owns its growable memory.
class TMemoryStream : public TCustomMemoryStream {
  VCL_CLASS(TMemoryStream, TCustomMemoryStream)

  static TMemoryStream* Create() { return Construct(new TMemoryStream()); }

  // Frees the memory; size and position 0.
  void Clear();
  // The whole of stream, from its position 0, replaces the content; the position is kept.
  void LoadFromStream(TStream* stream);
  void LoadFromFile(const String& fileName);
  void SetSize(Integer newSize) override { SetSizeThrough64(newSize); }
  // New bytes are zero; a position past the new end moves to the end. EStreamError when
  // newSize is negative.
  void SetSize(Int64 newSize) override;
  // Grows the memory when it writes past the end.
  Integer Write(const void* buffer, Integer count) override;

protected:
  TMemoryStream() = default;

  TBytes FData;
};

// A memory stream whose content is a byte array, exactly Size bytes long.
class TBytesStream : public TMemoryStream {
  VCL_CLASS(TBytesStream, TMemoryStream)

  static TBytesStream* Create(TBytes bytes = {}) {
    return Construct(new TBytesStream(std::move(bytes)));
  }

  const TBytes& Bytes() const { return FData; }

protected:
  explicit TBytesStream(TBytes bytes);
};

} // namespace vcl
