#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vcl;
using namespace graphicstest;

namespace {

void WriteFile(const String& name, const TBytes& bytes) {
  std::ofstream(StringToUtf8(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture that counts its change notifications.
struct Counted {
  Owned<TPicture> Picture{TPicture::Create()};
  int Changes = 0;
  Counted() {
    Picture->SetOnChange([this](TObject* sender) {
      EXPECT_EQ(sender, Picture.get());
      ++Changes;
    });
  }
};

TEST(Picture, AccessorsReplaceTheGraphicByOneOfTheirKind) {
  Counted c;
  EXPECT_EQ(c.Picture->Graphic(), nullptr);
  EXPECT_EQ(c.Picture->Width(), 0);

  TBitmap* bitmap = c.Picture->Bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(c.Picture->Graphic(), bitmap);
  EXPECT_EQ(c.Changes, 1);
  bitmap->SetSize(4, 3); // a change of the graphic is one of the picture
  EXPECT_EQ(c.Changes, 2);
  EXPECT_EQ(c.Picture->Width(), 4);
  EXPECT_EQ(c.Picture->Bitmap(), bitmap); // already a bitmap: kept
  EXPECT_EQ(c.Changes, 2);

  TIcon* icon = c.Picture->Icon();
  EXPECT_EQ(c.Picture->Graphic(), icon);
  EXPECT_TRUE(icon->Empty());
  EXPECT_EQ(c.Picture->Width(), 0);
  TMetafile* metafile = c.Picture->Metafile();
  EXPECT_EQ(c.Picture->Graphic(), metafile);
  EXPECT_EQ(c.Changes, 4);
}

TEST(Picture, HoldsCopiesOfWhatItIsGiven) {
  Owned<TBitmap> bitmap(TBitmap::Create());
  bitmap->SetSize(2, 1);
  bitmap->SetPixels(1, 0, 0x445566);
  Counted c;
  c.Picture->SetGraphic(bitmap.get());
  auto* held = dynamic_cast<TBitmap*>(c.Picture->Graphic());
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held, bitmap.get());
  EXPECT_EQ(held->Pixels(1, 0), 0x445566);
  EXPECT_EQ(c.Changes, 1);

  Owned<TPicture> other(TPicture::Create());
  other->Assign(c.Picture.get());
  EXPECT_EQ(other->Bitmap()->Pixels(1, 0), 0x445566);
  EXPECT_NE(other->Graphic(), held);

  // A graphic takes the picture's graphic of its kind.
  Owned<TBitmap> target(TBitmap::Create());
  target->Assign(c.Picture.get());
  EXPECT_EQ(target->Pixels(1, 0), 0x445566);
  Owned<TIcon> icon(TIcon::Create());
  icon->Assign(c.Picture.get()); // from the bitmap
  EXPECT_EQ(icon->Width(), 2);
  other->Icon();
  EXPECT_THROW(target->Assign(other.get()), EConvertError);

  c.Picture->Assign(nullptr);
  EXPECT_EQ(c.Picture->Graphic(), nullptr);
  EXPECT_EQ(c.Changes, 2);
}

TEST(Picture, FilesChooseTheKindByExtension) {
  TempFolder folder;
  Owned<TBitmap> bitmap(TBitmap::Create());
  bitmap->SetSize(3, 2);
  bitmap->SetPixels(2, 1, 0x0A0B0C);
  WriteFile(folder.File("picture.BMP"), Saved(bitmap.get()));
  WriteFile(folder.File("picture.emf"), EnhancedMetafile());
  WriteFile(folder.File("picture.wmf"), PlaceableMetafile());
  const TBytes icon = Bytes()
                          .U16(0)
                          .U16(1)
                          .U16(1)
                          .Raw({3, 2, 0, 0})
                          .U16(1)
                          .U16(32)
                          .U32(uint32_t(PngImage().size()))
                          .U32(22)
                          .Raw(PngImage());
  WriteFile(folder.File("picture.ico"), icon);

  struct Case {
    const char* Name;
    TClass Kind;
    Integer Width;
  };
  for (const Case& c : {Case{"picture.BMP", TBitmap::StaticClass(), 3},
                        Case{"picture.ico", TIcon::StaticClass(), 3},
                        Case{"picture.emf", TMetafile::StaticClass(), 203},
                        Case{"picture.wmf", TMetafile::StaticClass(), 96}}) {
    SCOPED_TRACE(c.Name);
    Counted picture;
    picture.Picture->LoadFromFile(folder.File(c.Name));
    ASSERT_NE(picture.Picture->Graphic(), nullptr);
    EXPECT_EQ(picture.Picture->Graphic()->ClassType(), c.Kind);
    EXPECT_EQ(picture.Picture->Width(), c.Width);
    EXPECT_EQ(picture.Changes, 1);

    const String copy = folder.File(std::string("copy") + (c.Name + 7));
    picture.Picture->SaveToFile(copy);
    Owned<TPicture> loaded(TPicture::Create());
    loaded->LoadFromFile(copy);
    EXPECT_EQ(loaded->Graphic()->ClassType(), c.Kind);
    EXPECT_EQ(loaded->Width(), c.Width);
  }

  // Saved under another kind's extension, the bitmap is written as that kind.
  Owned<TPicture> picture(TPicture::Create());
  picture->LoadFromFile(folder.File("picture.BMP"));
  picture->SaveToFile(folder.File("made.ico"));
  Owned<TIcon> made(TIcon::Create());
  made->LoadFromFile(folder.File("made.ico"));
  EXPECT_EQ(made->Width(), 3);
  EXPECT_THROW(picture->SaveToFile(folder.File("made.emf")), EConvertError);
}

TEST(Picture, FileErrorsLeaveThePictureUnchanged) {
  TempFolder folder;
  WriteFile(folder.File("notes.txt"), {1, 2, 3});
  WriteFile(folder.File("broken.bmp"), {'B', 'M', 0});
  Counted c;
  c.Picture->Bitmap()->SetSize(5, 5);
  const int changes = c.Changes;
  TGraphic* before = c.Picture->Graphic();

  try {
    c.Picture->LoadFromFile(folder.File("notes.txt"));
    ADD_FAILURE() << "loaded a text file";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.txt)");
  }
  EXPECT_THROW(c.Picture->LoadFromFile(folder.File("noextension")), EInvalidGraphic);
  EXPECT_THROW(c.Picture->LoadFromFile(folder.File("broken.bmp")), EInvalidGraphic);
  EXPECT_THROW(c.Picture->LoadFromFile(folder.File("missing.bmp")), EFOpenError);
  EXPECT_THROW(c.Picture->SaveToFile(folder.File("out.png")), EInvalidGraphic);
  EXPECT_EQ(c.Picture->Graphic(), before);
  EXPECT_EQ(c.Picture->Width(), 5);
  EXPECT_EQ(c.Changes, changes);
}

} // namespace
