// A design host, as the IDE is one: loads the two packages by file, lists the palette page
// "Orvane", drops each of its components on a data module, shows the editors the packages
// registered for them, runs the session's about entry and the login component's verb (the host
// plays the user of the dialogs), saves the design as a text form file and reads it back, and
// unloads the packages again. It links only the platform's design-time interface: everything of
// the driver comes from the loaded packages.
#include "platform/classes/Filer.h"
#include "platform/designide/DesignIde.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Convert.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

using namespace vcl;

namespace {

// A utility password of the program's own making: 24 hex digits from the system's random source.
std::string NewPassword() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[12] = {};
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
    throw Exception(u"cannot read /dev/urandom");
  std::string password;
  for (unsigned char byte : bytes) {
    password += "0123456789abcdef"[byte >> 4];
    password += "0123456789abcdef"[byte & 15];
  }
  return password;
}

std::string Utf8(const String& text) {
  return StringToUtf8(text);
}

String Caption(TComponent* form, const char16_t* control) {
  TComponent* found = form->FindComponent(control);
  return found ? std::get<String>(GetPropValue(found, u"Caption")) : String();
}

std::string Attributes(TPropertyAttributes attributes) {
  std::string text;
  const std::pair<TPropertyAttribute, const char*> names[] = {
      {paValueList, "value list"}, {paSortList, "sorted"},    {paMultiSelect, "several at once"},
      {paDialog, "dialog"},        {paReadOnly, "read-only"}, {paRevertable, "revertable"}};
  for (const auto& [attribute, name] : names)
    if (attributes.Contains(attribute))
      text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// The properties whose editors the packages brought, and the component editor with its verbs.
void PrintEditors(TComponent* component, TDesigner* designer) {
  std::cout << "  " << Utf8(component->Name()) << " (" << Utf8(component->ClassName()) << ")\n";
  GetComponentProperties({component}, designer, [](Owned<TPropertyEditor> editor) {
    const String editorClass = editor->ClassName();
    if (editorClass.starts_with(u"TOrvane") || editorClass.starts_with(u"TAsa"))
      std::cout << "    " << Utf8(editor->GetName()) << ": " << Utf8(editorClass) << " ("
                << Attributes(editor->GetAttributes()) << ")\n";
  });
  Owned<TComponentEditor> editor = GetComponentEditor(component, designer);
  if (editor->GetVerbCount() == 0)
    return;
  std::cout << "    component editor " << Utf8(editor->ClassName()) << ", verbs:";
  for (Integer i = 0; i < editor->GetVerbCount(); ++i)
    std::cout << " \"" << Utf8(editor->GetVerb(i)) << "\"";
  std::cout << "\n";
}

// The host plays the user: it reads the about box and closes it, and logs in with what the
// login dialog shows.
// The component as a text form file, and a text form file read into a component.
std::string FormText(TComponent* root) {
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(root);
  binary->SetPosition(0);
  Owned<TMemoryStream> text(TMemoryStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  return std::string(static_cast<const char*>(text->Memory()), size_t(text->Size()));
}

void ReadFormText(const std::string& form, TComponent* root) {
  Owned<TMemoryStream> text(TMemoryStream::Create());
  text->WriteBuffer(form.data(), static_cast<Integer>(form.size()));
  text->SetPosition(0);
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  ObjectTextToBinary(text.get(), binary.get());
  binary->SetPosition(0);
  binary->ReadComponent(root);
}

TModalResult PlayUser(TCustomForm* form) {
  if (form->ClassName() == u"TOrvaneAboutBox") {
    std::cout << "    the about box shows \"" << Utf8(Caption(form, u"lblDBSupport")) << "\", \""
              << Utf8(Caption(form, u"lblVersion")) << "\"; the host presses OK\n";
    return mrOk;
  }
  if (form->ClassName() == u"TAsaLoginForm") {
    std::cout << "    the login dialog \"" << Utf8(form->Caption()) << "\" shows user \""
              << Utf8(std::get<String>(GetPropValue(form->FindComponent(u"edUserID"), u"Text")))
              << "\"; the host presses OK\n";
    form->DialogKey(VK_RETURN);
    return mrNone;
  }
  return mrCancel;
}

void Design() {
  Owned<TComponent> module(TDataModule::CreateNew(nullptr));
  module->SetName(u"DataModule1");
  Owned<TDesigner> designer(TDesigner::Create(module.get()));
  std::cout << "\nDropped on the data module DataModule1:\n";
  for (const TPalettePage& page : GetPalette())
    if (page.Name == u"Orvane")
      for (TComponentClass cls : page.Classes)
        PrintEditors(designer->CreateComponent(cls), designer.get());

  Application()->SetModalHandler(PlayUser);
  TComponent* session = designer->GetComponent(u"AsaSession1");
  std::cout << "\nDouble click on AsaSession1:\n";
  GetComponentEditor(session, designer.get())->Edit();

  // The session starts an engine of its own and logs in to its utility database.
  const String engine = Utf8ToString("orvdesign" + std::to_string(getpid()));
#ifdef ORV_DEMO_DBLIB_DIR
  SetPropValue(session, u"LibraryPath", Utf8ToString(ORV_DEMO_DBLIB_DIR));
#endif
  SetPropValue(session, u"LibraryFile", String(u"dblib17.dll"));
  SetPropValue(session, u"ServerType", Int64(1)); // stServer
  SetPropValue(session, u"LoginEngineName", engine);
  const String password = Utf8ToString(NewPassword());
  SetPropValue(session, u"ServerParams", String(u"-su ") + password);
  SetPropValue(session, u"ClientParams", String(u"dbn=utility_db"));
  SetPropValue(session, u"LoginUser", String(u"DBA"));
  SetPropValue(session, u"LoginPassword", password);
  TComponent* login = designer->GetComponent(u"AsaLogin1");
  SetPropValue(login, u"Session", static_cast<TObject*>(session));
  const Integer modified = designer->ModifiedCount();
  std::cout << "\nThe verb \"&Login...\" of AsaLogin1, its session on engine " << Utf8(engine)
            << ":\n";
  GetComponentEditor(login, designer.get())->ExecuteVerb(0);
  std::cout << "    AsaSession1 connected: "
            << (std::get<Int64>(GetPropValue(session, u"Connected")) ? "yes" : "no")
            << "; the designer was told of " << designer->ModifiedCount() - modified << " change\n";
  SetPropValue(session, u"Connected", Int64(0));
  // The utility password was only for this run's engine: it stays out of the saved design.
  SetPropValue(session, u"ServerParams", String());
  Application()->SetModalHandler(nullptr);

  // The design as the IDE saves it (without the login password), and opened again.
  for (const char16_t* linked : {u"AsaSQL1", u"AsaDataset1", u"AsaStoredProc1"})
    SetPropValue(designer->GetComponent(linked), u"Session", static_cast<TObject*>(session));
  SetPropValue(designer->GetComponent(u"AsaStoredProc1"), u"StoredProcName",
               String(u"DBA.sp_report"));
  const std::string form = FormText(module.get());
  std::cout << "\nThe data module as a text form file:\n" << form;
  designer.reset();
  module.reset(TDataModule::CreateNew(nullptr));
  ReadFormText(form, module.get());
  std::cout << "Read back into a new data module: " << module->ComponentCount() << " components, "
            << (FormText(module.get()) == form ? "the same" : "another") << " form file\n";
}

} // namespace

int main() {
  try {
    const String packages[] = {Utf8ToString(ORV_PACK13_FILE), Utf8ToString(ORV_SA13_FILE)};
    for (const String& file : packages) {
      LoadDesignPackage(file);
      std::cout << "Loaded the design package " << Utf8(file) << "\n";
    }
    for (const TPalettePage& page : GetPalette()) {
      std::cout << "Palette page \"" << Utf8(page.Name) << "\":";
      for (TComponentClass cls : page.Classes)
        std::cout << " " << Utf8(cls->ClassName());
      std::cout << "\n";
    }
    Design();
    UnloadDesignPackages();
    std::cout << "\nUnloaded both packages: " << GetPalette().size()
              << " palette pages left, class TAsaSession "
              << (GetClass(u"TAsaSession") ? "still registered" : "gone") << "\n";
    return 0;
  } catch (const Exception& e) {
    std::cerr << "orvdesign: " << e.what() << "\n";
    UnloadDesignPackages();
    return 1;
  }
}
