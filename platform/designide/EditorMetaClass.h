#pragma once
// The class object of an editor class: makes an editor of the class with the arguments its
// Create takes. A class has a factory only when it declares its own Create with those
// arguments, returning its own type; one that inherits its parent's Create has none, so that
// a class object never makes an object of another class.
#include "platform/classes/Object.h"

#include <concepts>

namespace vcl {

template <class Base, class... Args>
class TEditorMetaClass : public TMetaClass {
public:
  using TEditorFactory = Base* (*)(Args...);

  TEditorMetaClass(String name, TClass parent, TEditorFactory factory,
                   std::vector<TPropInfo> properties = {})
      : TMetaClass(std::move(name), parent, nullptr, std::move(properties)), FFactory(factory) {}

  bool CanCreate() const override { return FFactory != nullptr; }
  // EInvalidOperation when the class has no factory.
  Base* Create(Args... args) const {
    if (!FFactory)
      CannotCreate();
    return FFactory(args...);
  }
  // An editor made with empty arguments (no designer, no component, no entries).
  TObject* CreateInstance() const override { return Create(Args{}...); }

  template <class T>
  static TEditorMetaClass For(String name, std::vector<TPropInfo> properties = {}) {
    TEditorFactory factory = nullptr;
    if constexpr (requires(Args... args) {
                    { T::Create(args...) } -> std::same_as<T*>;
                  })
      factory = [](Args... args) -> Base* { return T::Create(args...); };
    return TEditorMetaClass(std::move(name), T::inherited::StaticClass(), factory,
                            std::move(properties));
  }

private:
  TEditorFactory FFactory;
};

} // namespace vcl
