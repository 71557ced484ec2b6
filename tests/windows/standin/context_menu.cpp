// ContextMenuRequested: the user asks for the context menu; the host may remove entries.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deferral.h"
#include "raised_events.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

class MenuItemCollection;

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitem
class MenuItem final : public ComObject<MenuItem, Unimplemented<ICoreWebView2ContextMenuItem>> {
 public:
  MenuItem(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
           ComPtr<MenuItemCollection> children)
      : name_(std::move(name)), kind_(kind), children_(std::move(children)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2ContextMenuItem};

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
  // The stand-in's labels are its names; only a real runtime localizes them.
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override { return copy_out(name_, label); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_Children(ICoreWebView2ContextMenuItemCollection** children) override;

  [[nodiscard]] Json describe() const;

 private:
  std::wstring name_;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
  ComPtr<MenuItemCollection> children_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitemcollection
class MenuItemCollection final
    : public ComObject<MenuItemCollection, Unimplemented<ICoreWebView2ContextMenuItemCollection>> {
 public:
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2ContextMenuItemCollection};

  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<UINT32>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** item) override {
    if (item == nullptr) return E_POINTER;
    if (index >= items_.size()) return E_INVALIDARG;
    ComPtr<ICoreWebView2ContextMenuItem> copy = items_[index];
    *item = copy.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_.erase(items_.begin() + index);
    return S_OK;
  }

  void append(ComPtr<MenuItem> item) { items_.push_back(std::move(item)); }
  // As the script writes a menu: names, "-" for a separator, {"submenu":…,"items":[…]}.
  [[nodiscard]] Json describe() const {
    Json items = Json::array();
    for (const auto& item : items_) items.push_back(item->describe());
    return items;
  }

 private:
  std::vector<ComPtr<MenuItem>> items_;
};

HRESULT MenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** children) {
  if (children == nullptr) return E_POINTER;
  ComPtr<ICoreWebView2ContextMenuItemCollection> copy = children_;
  *children = copy.Detach();
  return S_OK;
}

Json MenuItem::describe() const {
  if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return "-";
  if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
    return Json{{"submenu", to_utf8(name_)}, {"items", children_->describe()}};
  }
  return to_utf8(name_);
}

ComPtr<MenuItemCollection> menu_of(const Json& items) {
  auto menu = make<MenuItemCollection>();
  if (!items.is_array()) return menu;
  for (const auto& item : items) {
    if (item.is_string() && item.get_ref<const std::string&>() == "-") {
      menu->append(
          make<MenuItem>(L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, nullptr));
    } else if (item.is_string()) {
      menu->append(make<MenuItem>(to_wide(item.get_ref<const std::string&>()),
                                  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, nullptr));
    } else if (item.is_object()) {
      menu->append(make<MenuItem>(text_field(item, "submenu"),
                                  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU,
                                  menu_of(item.value("items", Json::array()))));
    }
  }
  return menu;
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs
class ContextMenuRequestedEventArgs final
    : public ComObject<ContextMenuRequestedEventArgs,
                       Unimplemented<ICoreWebView2ContextMenuRequestedEventArgs>> {
 public:
  ContextMenuRequestedEventArgs(ComPtr<MenuItemCollection> items,
                                std::shared_ptr<EventOutcome> outcome)
      : items_(std::move(items)), outcome_(std::move(outcome)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2ContextMenuRequestedEventArgs};

  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
    if (items == nullptr) return E_POINTER;
    ComPtr<ICoreWebView2ContextMenuItemCollection> copy = items_;
    *items = copy.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return outcome_->defer(deferral);
  }

  [[nodiscard]] const ComPtr<MenuItemCollection>& items() const { return items_; }
  [[nodiscard]] bool handled() const { return handled_; }

 private:
  ComPtr<MenuItemCollection> items_;
  std::shared_ptr<EventOutcome> outcome_;
  bool handled_ = false;
};

}  // namespace

void raise_context_menu(const ComPtr<WebView>& webview, const Json& items,
                        std::function<void(bool handled, const Json& left)> outcome) {
  // The outcome reads the args through this cell, filled once they exist. Args and outcome
  // hold each other until the outcome has run and empties it.
  auto args_cell = std::make_shared<ComPtr<ContextMenuRequestedEventArgs>>();
  auto done = std::make_shared<EventOutcome>(
      webview->runtime(), [webview, args_cell, outcome = std::move(outcome)] {
        const auto& args = *args_cell;
        // "If Handled is FALSE, the WebView shows the context menu" with the items as the
        // handlers left them; handled, the host shows its own or none.
        const Json left = args->items()->describe();
        webview->runtime()->transcript.write(
            Json{{"event", "ContextMenuRequested"}, {"handled", args->handled()}, {"items", left}});
        const bool handled = args->handled();
        args_cell->Reset();
        outcome(handled, left);
      });
  *args_cell = make<ContextMenuRequestedEventArgs>(menu_of(items), done);
  webview->events().context_menu_requested.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                                 args_cell->Get());
  done->handlers_returned();
}

void raise_context_menu_requested(const ComPtr<WebView>& webview, const Json& line, Done done) {
  raise_context_menu(webview, line.value("items", Json::array()),
                     [done = std::move(done)](bool, const Json&) { done(); });
}

}  // namespace velmaris::standin
