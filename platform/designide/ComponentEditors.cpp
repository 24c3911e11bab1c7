/*
 * Gives component editors a base without verbs, so a descendant that supplies verbs gets its first
 * one run on double click without overriding Edit.
 */
#include "platform/designide/ComponentEditors.h"

namespace vcl {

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
