#include "platform/designide/ComponentEditors.h"

namespace vcl {

TComponentEditorMetaClass::TComponentEditorMetaClass(String name, TClass parent,
                                                     TComponentEditorFactory factory,
                                                     std::vector<TPropInfo> properties)
    : TMetaClass(std::move(name), parent, nullptr, std::move(properties)), FFactory(factory) {}

TComponentEditor* TComponentEditorMetaClass::Create(TComponent* component,
                                                    TDesigner* designer) const {
  if (!FFactory)
    CannotCreate();
  return FFactory(component, designer);
}

TObject* TComponentEditorMetaClass::CreateInstance() const {
  return Create(nullptr, nullptr);
}

TComponentEditorClass TComponentEditor::StaticClass() {
  static const auto meta = TComponentEditorMetaClass::For<TComponentEditor>(u"TComponentEditor");
  return &meta;
}

void TComponentEditor::Edit() {
  if (GetVerbCount() > 0)
    ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(Integer) {}

String TComponentEditor::GetVerb(Integer) {
  return String();
}

Integer TComponentEditor::GetVerbCount() {
  return 0;
}

} // namespace vcl
