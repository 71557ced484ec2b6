#include "deferral.h"

#include <utility>

namespace velmaris::standin {

HRESULT EventOutcome::defer(ICoreWebView2Deferral** deferral) {
  if (deferral == nullptr) return E_POINTER;
  ++pending_;
  auto object = make<Deferral>(shared_from_this());
  *deferral = object.Detach();
  return S_OK;
}

void EventOutcome::handlers_returned() { settle(false); }

void EventOutcome::settle(bool from_host_call) {
  if (--pending_ > 0 || !outcome_) return;
  auto outcome = std::exchange(outcome_, nullptr);
  // Complete is a call of the host: the runtime carries on afterwards, from the message loop,
  // as it answers every call.
  if (from_host_call) {
    runtime_->tasks->post(std::move(outcome));
  } else {
    outcome();
  }
}

HRESULT Deferral::Complete() {
  // A second Complete of the same deferral changes nothing.
  if (auto event = std::exchange(event_, nullptr)) event->settle(true);
  return S_OK;
}

}  // namespace velmaris::standin
