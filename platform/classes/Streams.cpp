/*
 * Implements streams over file handles and over memory on top of a small set of virtual calls.
 * Read, Write and Seek may transfer less than asked or report failure by their result; ReadBuffer
 * and WriteBuffer loop over them and raise an exception instead, and CopyFrom and the load and
 * save methods build on those two. Seek and SetSize exist in 32-bit and 64-bit forms, and the base
 * class sends the 64-bit form to the 32-bit one after a range check. Memory streams share FMemory,
 * FSize and FPosition, which must be kept in step with the storage behind them.
 */
#include "platform/classes/Streams.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vcl {

VCL_IMPLEMENT_CLASS(TStream)
VCL_IMPLEMENT_CLASS(THandleStream)
VCL_IMPLEMENT_CLASS(TFileStream)
VCL_IMPLEMENT_CLASS(TCustomMemoryStream)
VCL_IMPLEMENT_CLASS(TMemoryStream)
VCL_IMPLEMENT_CLASS(TBytesStream)

namespace {

String SystemMessage(int error) {
  return Utf8ToString(std::system_category().message(error));
}

// Raises ERangeError rather than cutting off high bits: 2147483648 is refused, 2147483647 passes.
Integer ToInteger(Int64 value) {
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
    throw ERangeError(u"Range check error");
  return static_cast<Integer>(value);
}

} // namespace

// TStream

Int64 TStream::GetSize() {
  // The size is found by seeking to the end, so the old position is saved first and restored
  // afterwards.
  Int64 position = Seek(Int64(0), soCurrent);
  Int64 size = Seek(Int64(0), soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(Integer) {
  throw EStreamError(Format(u"The size of a %s cannot be changed", {ClassName()}));
}

void TStream::SetSize(Int64 newSize) {
  SetSize(ToInteger(newSize));
}

Integer TStream::Read(void*, Integer) {
  AbstractError();
}

Integer TStream::Write(const void*, Integer) {
  AbstractError();
}

Integer TStream::Seek(Integer, Word) {
  AbstractError();
}

// A descendant must override at least one Seek. This default reaches the 32-bit form, which ends
// in AbstractError when neither is overridden.
Int64 TStream::Seek(Int64 offset, TSeekOrigin origin) {
  return Seek(ToInteger(offset), static_cast<Word>(origin));
}

// Lets a 32-bit Seek be written in terms of the 64-bit one. The class must then override the
// 64-bit form, as the default would call back into the 32-bit one without end.
Integer TStream::SeekThrough64(Integer offset, Word origin) {
  return ToInteger(Seek(Int64(offset), static_cast<TSeekOrigin>(origin)));
}

void TStream::ReadBuffer(void* buffer, Integer count) {
  auto bytes = static_cast<Byte*>(buffer);
  while (count > 0) {
    Integer read = Read(bytes, count);
    // A short read just continues the loop; only a result of 0 or less is an error. Bytes read
    // before the error stay in the buffer and the source has moved past them.
    if (read <= 0)
      throw EReadError(u"Stream read error");
    bytes += read;
    count -= read;
  }
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  auto bytes = static_cast<const Byte*>(buffer);
  while (count > 0) {
    Integer written = Write(bytes, count);
    if (written <= 0)
      throw EWriteError(u"Stream write error");
    bytes += written;
    count -= written;
  }
}

Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  // Zero means the whole source from its start, so a caller whose computed count may be 0 must
  // test for that itself.
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  constexpr Int64 chunk = 0xF000;
  // The buffer never exceeds one chunk of 61440 bytes; a count of 100000 is copied as 61440 and
  // then 38560. A negative count gives an empty buffer and copies nothing.
  TBytes buffer(static_cast<size_t>(std::clamp<Int64>(count, 0, chunk)));
  Int64 copied = 0;
  while (copied < count) {
    auto n = static_cast<Integer>(std::min(count - copied, chunk));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += n;
  }
  return copied;
}

// THandleStream

Integer THandleStream::Read(void* buffer, Integer count) {
  if (count <= 0)
    return 0;
  ssize_t n;
  // A signal can interrupt the call before any data is transferred, which is no real failure, so
  // it is repeated.
  do
    n = ::read(FHandle, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  // Errors come back as 0, the same as the end of the file; ReadBuffer turns both into EReadError.
  return n < 0 ? 0 : static_cast<Integer>(n);
}

Integer THandleStream::Write(const void* buffer, Integer count) {
  if (count <= 0)
    return 0;
  ssize_t n;
  do
    n = ::write(FHandle, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<Integer>(n);
}

// Waits until the system has written the file's data to the device. Failure is reported as false,
// not raised.
bool THandleStream::Flush() {
  int rc;
  do
    rc = ::fsync(FHandle);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

Int64 THandleStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
  case soBeginning:
    return ::lseek(FHandle, static_cast<off_t>(offset), SEEK_SET);
  case soCurrent:
    return ::lseek(FHandle, static_cast<off_t>(offset), SEEK_CUR);
  case soEnd:
    return ::lseek(FHandle, static_cast<off_t>(offset), SEEK_END);
  }
  // An unknown origin moves nothing and reports the current position.
  return ::lseek(FHandle, 0, SEEK_CUR);
}

void THandleStream::SetSize(Int64 newSize) {
  Int64 position = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
    throw EOSError(SystemMessage(errno), errno);
  // ftruncate leaves the file position alone, so one beyond the new end is pulled back to it.
  if (position > newSize)
    Seek(newSize, soBeginning);
}

// TFileStream

TFileStream* TFileStream::Create(const String& fileName, Word mode, Cardinal rights) {
  std::string path = StringToUtf8(fileName);
  // All bits of fmCreate must be set. Creating then ignores the access bits: the file is opened
  // for reading and writing and emptied if it exists.
  bool create = (mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 0x000F) {
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      throw EFOpenError(Format(u"Cannot open file \"%s\". %s", {fileName, SystemMessage(EINVAL)}));
    }
  }
  int handle = ::open(path.c_str(), flags, static_cast<mode_t>(rights));
  // Saved at once, because the calls that follow may overwrite errno.
  int error = errno;
  struct stat info;
  // Opening a directory for reading succeeds on POSIX systems, so it is detected here and reported
  // like any failed open.
  if (handle >= 0 && ::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(handle);
    handle = -1;
    error = EISDIR;
  }
  if (handle < 0) {
    if (create)
      throw EFCreateError(
          Format(u"Cannot create file \"%s\". %s", {fileName, SystemMessage(error)}));
    throw EFOpenError(Format(u"Cannot open file \"%s\". %s", {fileName, SystemMessage(error)}));
  }
  // From here the stream owns the handle, and its destructor closes it.
  return Construct(new TFileStream(fileName, handle));
}

TFileStream::~TFileStream() {
  ::close(FHandle);
}

// TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* memory, Int64 size) {
  FMemory = memory;
  FSize = size;
}

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
  // Seek does not check its target, so the position may be negative or past the end; either reads
  // nothing.
  if (FPosition < 0 || count <= 0 || FPosition >= FSize)
    return 0;
  // With 10 bytes, position 8 and a count of 5, this gives 2.
  auto n = static_cast<Integer>(std::min<Int64>(count, FSize - FPosition));
  std::memcpy(buffer, static_cast<const Byte*>(FMemory) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
  case soBeginning:
    FPosition = offset;
    break;
  case soCurrent:
    FPosition += offset;
    break;
  case soEnd:
    // The offset is added, so -4 stands four bytes before the end.
    FPosition = FSize + offset;
    break;
  }
  return FPosition;
}

// Writes the whole content whatever the current position, which stays unchanged. The pieces are
// needed because WriteBuffer takes a 32-bit count.
void TCustomMemoryStream::SaveToStream(TStream* stream) {
  Int64 remaining = FSize;
  auto bytes = static_cast<const Byte*>(FMemory);
  while (remaining > 0) {
    auto n = static_cast<Integer>(std::min<Int64>(remaining, std::numeric_limits<Integer>::max()));
    stream->WriteBuffer(bytes, n);
    bytes += n;
    remaining -= n;
  }
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
  Owned<TFileStream> file(TFileStream::Create(fileName, fmCreate));
  SaveToStream(file.get());
}

// TMemoryStream

void TMemoryStream::Clear() {
  // Swapping with a temporary frees the storage, so the pointer to it must be reset as well.
  TBytes().swap(FData);
  SetPointer(nullptr, 0);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  // The source is read from its start, wherever it stood. This stream's own position stays, unless
  // it lies past the new end.
  stream->SetPosition(0);
  Int64 size = stream->Size();
  SetSize(size);
  Byte* bytes = FData.data();
  for (Int64 remaining = size; remaining > 0;) {
    auto n = static_cast<Integer>(std::min<Int64>(remaining, std::numeric_limits<Integer>::max()));
    stream->ReadBuffer(bytes, n);
    bytes += n;
    remaining -= n;
  }
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  Owned<TFileStream> file(TFileStream::Create(fileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(file.get());
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0)
    throw EStreamError(Format(u"Invalid stream size %d", {newSize}));
  FData.resize(static_cast<size_t>(newSize));
  // Resizing may move the bytes, so the pointer used by Read is renewed each time.
  SetPointer(FData.empty() ? nullptr : FData.data(), newSize);
  if (FPosition > newSize)
    FPosition = newSize;
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (FPosition < 0 || count <= 0)
    return 0;
  Int64 end = FPosition + count;
  // Grows only when the write passes the end: 5 bytes at position 8 of 10 make the size 13, while
  // 2 bytes there leave it at 10.
  if (end > Size())
    SetSize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

// TBytesStream

TBytesStream::TBytesStream(TBytes bytes) {
  FData = std::move(bytes);
  // Taken from FData after the move, so it points at the storage this stream now owns.
  SetPointer(FData.empty() ? nullptr : FData.data(), static_cast<Int64>(FData.size()));
}

} // namespace vcl
