/*
 * Helpers for tests of design-time dialogs. A live form is streamed to its text form and a source
 * file is read as a string, so that a test can compare the two. Controls are checked against a
 * layout table, and the fixture builds a root with a designer for each test.
 */
#include "OrvDesignSupport.h"

#include "platform/classes/Streams.h"

#include <fstream>
#include <iterator>

using namespace vcl;

namespace designtest {

std::string WrittenText(TComponent* form) {
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(form);
  // Writing left the position at the end, and the conversion reads from where the stream stands.
  binary->SetPosition(0);
  Owned<TMemoryStream> text(TMemoryStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  return std::string(static_cast<const char*>(text->Memory()), size_t(text->Size()));
}

std::string SourceFile(const std::string& relativeName) {
  std::ifstream file(std::string(ORV_SOURCE_DIR) + "/" + relativeName);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ExpectPlacements(TComponent* form, std::initializer_list<Placement> placements) {
  for (const Placement& p : placements) {
    SCOPED_TRACE(StringToUtf8(p.Name));
    auto* control = Ctl<TControl>(form, p.Name);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), p.Parent);
    EXPECT_EQ(control->Left(), p.Left);
    EXPECT_EQ(control->Top(), p.Top);
    // A negative Width skips the Height check too.
    if (p.Width >= 0) {
      EXPECT_EQ(control->Width(), p.Width);
      EXPECT_EQ(control->Height(), p.Height);
    }
    EXPECT_EQ(control->Caption(), p.Caption);
    if (p.TabOrder >= 0) {
      EXPECT_EQ(As<TWinControl>(control)->TabOrder(), p.TabOrder);
    }
  }
}

void DesignTest::SetUp() {
  FRoot.reset(TDataModule::CreateNew(nullptr));
  FRoot->SetName(u"Module1");
  FDesigner.reset(TDesigner::Create(FRoot.get()));
}

void DesignTest::TearDown() {
  Application()->SetModalHandler(nullptr);
  Application()->SetOnHelp(nullptr);
  // The designer was created on the root, so it goes first.
  FDesigner.reset();
  FRoot.reset();
}

} // namespace designtest
