// The end of one raised event. Its outcome (what the runtime does with the answer in the event
// args) comes once the handlers have returned and every deferral taken from the args has been
// completed: "Use this to Complete the event at a later time."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2deferral
#pragma once

#include <functional>
#include <memory>

#include "com_object.h"
#include "runtime.h"
#include "unimplemented.h"

namespace velmaris::standin {

class EventOutcome : public std::enable_shared_from_this<EventOutcome> {
 public:
  EventOutcome(RuntimePtr runtime, std::function<void()> outcome)
      : runtime_(std::move(runtime)), outcome_(std::move(outcome)) {}

  // GetDeferral of the event args.
  [[nodiscard]] HRESULT defer(ICoreWebView2Deferral** deferral);
  // The handlers have all returned.
  void handlers_returned();

 private:
  friend class Deferral;
  void settle(bool from_host_call);

  RuntimePtr runtime_;
  std::function<void()> outcome_;
  // The handlers' call counts as one until it returns.
  int pending_ = 1;
};

class Deferral final : public ComObject<Deferral, Unimplemented<ICoreWebView2Deferral>> {
 public:
  explicit Deferral(std::shared_ptr<EventOutcome> event) : event_(std::move(event)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2Deferral};

  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  std::shared_ptr<EventOutcome> event_;
};

}  // namespace velmaris::standin
