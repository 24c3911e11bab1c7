/*
 * Checks the stream classes from the abstract base down to memory, byte and file streams. Two stub
 * streams override only part of the base interface, which forces the inherited methods to work
 * through the few calls that remain. The other tests use real buffers, and files inside a
 * temporary folder that removes itself. Between them they pin down how position and size move
 * together, and which exception each failure raises.
 */
#include "platform/classes/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vcl;

namespace {

// A stream that overrides only Read, Write and the 32-bit Seek, as the blob streams do. Reads
// deliver at most Chunk bytes at a time.
class TSeekOnly : public TStream {
  VCL_CLASS(TSeekOnly, TStream)

  static TSeekOnly* Create(Integer size, Integer chunk = 1 << 30) {
    return Construct(new TSeekOnly(size, chunk));
  }

  Integer Read(void* buffer, Integer count) override {
    // Takes the smallest of the request, the chunk and what is left: with size 10, chunk 3 and
    // position 9, a request for 4 gives 1. The outer max turns a position past the end into 0
    // bytes, not a negative count.
    Integer n = std::max(0, std::min({count, FChunk, FSize - FPosition}));
    std::memset(buffer, 'r', static_cast<size_t>(n));
    FPosition += n;
    return n;
  }
  // Accepts at most 3 bytes per call, so a caller that needs everything written has to loop.
  Integer Write(const void*, Integer count) override { return std::min(count, 3); }
  using TStream::Seek;
  // Overriding one Seek hides the base class's other overloads; the using-declaration above keeps
  // the 64-bit one callable on this type.
  Integer Seek(Integer offset, Word origin) override {
    ++Seeks;
    if (origin == soFromBeginning)
      FPosition = offset;
    else if (origin == soFromCurrent)
      FPosition += offset;
    else if (origin == soFromEnd)
      FPosition = FSize + offset;
    return FPosition;
  }

  // Counts calls of the 32-bit Seek, so a test can tell how the base class derives size and
  // position from it.
  int Seeks = 0;

protected:
  TSeekOnly(Integer size, Integer chunk) : FSize(size), FChunk(chunk) {}

private:
  Integer FSize;
  Integer FChunk;
  Integer FPosition = 0;
};

// Overrides nothing but Read.
class TReadOnly : public TStream {
  VCL_CLASS(TReadOnly, TStream)

  static TReadOnly* Create() { return Construct(new TReadOnly()); }
  Integer Read(void*, Integer) override { return 0; }

protected:
  TReadOnly() = default;
};

// Copies the whole buffer whatever the position is. The explicit length keeps zero bytes, which
// some tests compare.
std::string Text(TCustomMemoryStream* stream) {
  return std::string(static_cast<const char*>(stream->Memory()),
                     static_cast<size_t>(stream->Size()));
}

// Owns a directory for the length of a test and deletes it with its contents on destruction.
class TempFolder {
public:
  TempFolder() {
    // The random number and the process id together keep simultaneous test runs out of each
    // other's folder.
    std::random_device random;
    FPath = std::filesystem::temp_directory_path() /
            ("classes-streams-" + std::to_string(random()) + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath);
  }
  ~TempFolder() { std::filesystem::remove_all(FPath); }
  String File(const std::string& name) const { return Utf8ToString((FPath / name).string()); }
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

} // namespace

VCL_IMPLEMENT_CLASS(TSeekOnly)
VCL_IMPLEMENT_CLASS(TReadOnly)

TEST(StreamsTest, SizeIsFoundThroughTheThirtyTwoBitSeekAndKeepsThePosition) {
  Owned<TSeekOnly> stream(TSeekOnly::Create(10));
  stream->SetPosition(4);
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_EQ(stream->Position(), 4);
  EXPECT_EQ(stream->Seek(Int64(-2), soEnd), 8);
  // The six calls fit one for SetPosition, three for Size (note the position, go to the end, go
  // back), one for Position and one for the final Seek.
  EXPECT_EQ(stream->Seeks, 6);
  // 1 << 32 does not fit the 32-bit override. Cut to 32 bits it would become 0 and silently seek
  // to the start, so it has to raise.
  EXPECT_THROW(stream->Seek(Int64(1) << 32, soBeginning), ERangeError);
}

TEST(StreamsTest, AStreamWithoutSeekOrSetSizeRaisesInsteadOfLooping) {
  Owned<TReadOnly> stream(TReadOnly::Create());
  // With neither Seek overridden, the two inherited versions have nothing real to fall back on;
  // the call has to end in an exception, not in endless recursion.
  EXPECT_THROW(stream->Size(), EAbstractError);
  EXPECT_THROW(stream->Seek(0, soFromBeginning), EAbstractError);
  EXPECT_THROW(stream->SetSize(Int64(4)), EStreamError);
  EXPECT_THROW(stream->Write("x", 1), EAbstractError);
}

TEST(StreamsTest, ReadBufferAndWriteBufferTakeExactCounts) {
  Owned<TSeekOnly> stream(TSeekOnly::Create(10, 3));
  char buffer[10];
  // With chunks of 3, the 7 bytes arrive as 3, 3 and 1, so one short Read must not count as
  // failure.
  stream->ReadBuffer(buffer, 7);
  EXPECT_EQ(stream->Position(), 7);
  try {
    // At position 7 of 10 only 3 bytes are left, so asking for 4 raises.
    stream->ReadBuffer(buffer, 4);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Stream read error");
  }
  stream->WriteBuffer("abcdefg", 7);
  // A count of 0 needs no bytes and must not raise, even after the failed read.
  stream->ReadBuffer(buffer, 0);

  // Declared before the folder, so the file is still open when the folder is deleted; POSIX allows
  // that.
  Owned<TFileStream> readOnly;
  TempFolder folder;
  { Owned<TFileStream> create(TFileStream::Create(folder.File("ro"), fmCreate)); }
  readOnly.reset(TFileStream::Create(folder.File("ro"), fmOpenRead));
  try {
    readOnly->WriteBuffer("x", 1);
    FAIL() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), u"Stream write error");
  }
}

TEST(StreamsTest, CopyFromWithCountZeroCopiesTheWholeSource) {
  Owned<TMemoryStream> source(TMemoryStream::Create());
  source->WriteBuffer("0123456789", 10);
  Owned<TMemoryStream> dest(TMemoryStream::Create());
  // The source stands at its end after being written. A count of 0 rewinds it and copies
  // everything, while the later count of 3 copies from the current position 6.
  EXPECT_EQ(dest->CopyFrom(source.get(), 0), 10);
  EXPECT_EQ(Text(dest.get()), "0123456789");
  source->SetPosition(6);
  EXPECT_EQ(dest->CopyFrom(source.get(), 3), 3);
  EXPECT_EQ(Text(dest.get()), "0123456789678");
  // The source now stands at 9 with one byte left, so a copy of 2 cannot be completed.
  EXPECT_THROW(dest->CopyFrom(source.get(), 2), EReadError);

  Owned<TSeekOnly> large(TSeekOnly::Create(200000, 4096));
  // Starting at 50 shows the rewind again: the result is 200000, not 199950. Each Read delivers at
  // most 4096 bytes, so the copy has to go on after short reads.
  large->SetPosition(50);
  dest->Clear();
  EXPECT_EQ(dest->CopyFrom(large.get(), 0), 200000);
  EXPECT_EQ(dest->Size(), 200000);
}

TEST(StreamsTest, MemoryStreamGrowsFillsGapsAndKeepsPositionsInRange) {
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  EXPECT_EQ(stream->Memory(), nullptr);
  EXPECT_EQ(stream->Write("abc", 3), 3);
  // Moves from 3 to 5, past the end, which is allowed. The next write fills bytes 3 and 4 with
  // zeros, and the size becomes 7.
  stream->Seek(2, soFromCurrent);
  stream->WriteBuffer("de", 2);
  EXPECT_EQ(stream->Size(), 7);
  EXPECT_EQ(std::string(static_cast<const char*>(stream->Memory()), 7),
            std::string("abc\0\0de", 7));
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 8), 0);
  stream->Seek(-3, soFromEnd);
  EXPECT_EQ(stream->Read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\0de", 3));
  // Takes the position from 7 to -13. Read and Write then both move no bytes instead of touching
  // memory in front of the buffer.
  stream->Seek(Int64(-20), soCurrent);
  EXPECT_EQ(stream->Read(buffer, 1), 0);
  EXPECT_EQ(stream->Write("x", 1), 0);

  stream->SetPosition(6);
  // Shrinking below the position pulls it back to the new end, here from 6 to 2. Growing again
  // exposes zeros, not the old bytes.
  stream->SetSize(2);
  EXPECT_EQ(stream->Position(), 2);
  EXPECT_EQ(Text(stream.get()), "ab");
  stream->SetSize(Integer(4));
  EXPECT_EQ(Text(stream.get()), std::string("ab\0\0", 4));
  EXPECT_THROW(stream->SetSize(Int64(-1)), EStreamError);
  stream->Clear();
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->Memory(), nullptr);
}

TEST(StreamsTest, MemoryStreamsLoadAndSaveStreamsAndFiles) {
  TempFolder folder;
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteBuffer("content", 7);
  // Saving takes the whole content although the position is at its end; loading leaves the
  // position at 0.
  stream->SaveToFile(folder.File("saved.bin"));

  Owned<TMemoryStream> loaded(TMemoryStream::Create());
  loaded->LoadFromFile(folder.File("saved.bin"));
  EXPECT_EQ(Text(loaded.get()), "content");
  EXPECT_EQ(loaded->Position(), 0);

  Owned<TBytesStream> bytes(TBytesStream::Create(TBytes{'x', 'y', 'z'}));
  stream->LoadFromStream(bytes.get());
  EXPECT_EQ(Text(stream.get()), "xyz");
  Owned<TBytesStream> copy(TBytesStream::Create());
  // Leaves the target's position behind the copied bytes, so the "!" is appended.
  stream->SaveToStream(copy.get());
  copy->WriteBuffer("!", 1);
  EXPECT_EQ(copy->Bytes(), (TBytes{'x', 'y', 'z', '!'}));
}

TEST(StreamsTest, FileStreamsCreateOpenAndResizeFiles) {
  TempFolder folder;
  String name = folder.File("data.bin");
  {
    Owned<TFileStream> file(TFileStream::Create(name, fmCreate | fmShareExclusive));
    file->WriteBuffer("0123456789", 10);
    EXPECT_EQ(file->Size(), 10);
    EXPECT_EQ(file->Position(), 10);
    file->SetSize(Integer(4));
    EXPECT_EQ(file->Position(), 4);
    EXPECT_EQ(file->FileName(), name);
  }
  {
    Owned<TFileStream> file(TFileStream::Create(name, fmOpenReadWrite | fmShareDenyNone));
    file->Seek(0, soFromEnd);
    file->WriteBuffer("ab", 2);
    // 3 << 31 is 6442450944, beyond 32 bits. The 64-bit Seek can return it and the 32-bit one has
    // to raise. Seeking alone does not lengthen the file, as the content read below shows.
    EXPECT_EQ(file->Seek(Int64(3) << 31, soBeginning), Int64(3) << 31);
    EXPECT_THROW(file->Seek(0, soFromCurrent), ERangeError);
  }
  Owned<TMemoryStream> content(TMemoryStream::Create());
  content->LoadFromFile(name);
  EXPECT_EQ(Text(content.get()), "0123ab");
  {
    // Opening for writing does not truncate: only the first byte is replaced. Read on this
    // write-only stream returns 0 and does not raise.
    Owned<TFileStream> file(TFileStream::Create(name, fmOpenWrite));
    file->WriteBuffer("Z", 1);
    char c;
    EXPECT_EQ(file->Read(&c, 1), 0);
  }
  content->LoadFromFile(name);
  EXPECT_EQ(Text(content.get()), "Z123ab");
}

TEST(StreamsTest, FileStreamErrorsNameTheFileAndTheSystemsReason) {
  TempFolder folder;
  // The folder case needs attention because Linux lets a directory be opened read-only, so success
  // of the open call alone does not show that there is a file.
  struct Case {
    String name;
    Word mode;
    bool create;
    std::string reason;
  } cases[] = {
      {folder.File("missing.bin"), fmOpenRead, false, "No such file or directory"},
      {folder.File("no/folder.bin"), fmCreate, true, "No such file or directory"},
      {Utf8ToString(folder.Path().string()), fmOpenRead, false, "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      Owned<TFileStream> file(TFileStream::Create(c.name, c.mode));
      ADD_FAILURE() << "no exception for " << StringToUtf8(c.name);
    } catch (const EFileStreamError& e) {
      // A failed creation has to be an EFCreateError and a failed opening must not be one, though
      // both are caught as EFileStreamError.
      EXPECT_EQ(c.create, dynamic_cast<const EFCreateError*>(&e) != nullptr);
      String expected = String(c.create ? u"Cannot create file \"" : u"Cannot open file \"") +
                        c.name + u"\". " + Utf8ToString(c.reason);
      EXPECT_EQ(e.Message(), expected);
    }
  }
  EXPECT_THROW(Owned<TMemoryStream>(TMemoryStream::Create())->LoadFromFile(cases[0].name),
               EFOpenError);
}
