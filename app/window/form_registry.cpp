/*
 * Tracks the loaded forms in two places: loadedForms holds handles and settings for the window
 * thread, while eventForms holds definition pointers in atomic slots, so another thread can look
 * up a handler without a lock. Adding a form fills both, and unloading clears both. Once the loop
 * has started, the destruction of the last form's window ends it.
 */
#include "app/window/form_registry.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace {

// Window thread only.
std::vector<std::unique_ptr<LoadedForm>> loadedForms;
bool loopStarted = false;

// The definitions of the loaded forms, for event lookup from any thread.
// Definitions are constant data that outlive every thread, so a reader holding
// a pointer that has just been cleared still reads valid bindings.
constexpr size_t kMaxForms = 8;
std::array<std::atomic<const FormDefinition*>, kMaxForms> eventForms{};

void PublishDefinition(const FormDefinition* definition) {
  for (auto& slot : eventForms) {
    // Set anew for each slot, because a failed exchange overwrites it with the slot's content.
    const FormDefinition* empty = nullptr;
    if (slot.compare_exchange_strong(empty, definition)) return;
  }
}

void WithdrawDefinition(const FormDefinition* definition) {
  for (auto& slot : eventForms) {
    const FormDefinition* expected = definition;
    // Clears one slot and stops, so a definition loaded twice stays published for the other form.
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

bool DefinitionSlotFree() {
  return std::any_of(eventForms.begin(), eventForms.end(),
                     [](const auto& slot) { return slot.load() == nullptr; });
}

}  // namespace

bool AddLoadedForm(std::unique_ptr<LoadedForm> form) {
  // Checked first because PublishDefinition gives no sign when no slot is free. A refused form's
  // record is freed here, but its windows stay, as LoadedForm does not destroy them.
  if (!DefinitionSlotFree()) return false;
  PublishDefinition(form->definition);
  loadedForms.push_back(std::move(form));
  return true;
}

LoadedForm* FindLoadedForm(uint32_t formId) {
  for (auto& form : loadedForms) {
    if (form->definition->formId == formId && IsWindow(form->window)) return form.get();
  }
  return nullptr;
}

ControlInstance* FindControl(uint32_t formId, uint32_t controlId) {
  LoadedForm* form = FindLoadedForm(formId);
  if (!form) return nullptr;
  for (ControlInstance& control : form->controls) {
    if (control.definition->id == controlId) {
      // The pointer leads into the form's vector and lasts until the form is unloaded.
      return IsWindow(control.window) ? &control : nullptr;
    }
  }
  return nullptr;
}

void FormWindowDestroyed(HWND window) {
  auto found = std::find_if(loadedForms.begin(), loadedForms.end(),
                            [window](const auto& form) { return form->window == window; });
  // Not found when the build failed before AddLoadedForm, or when ReleaseLoadedForms has already
  // run; no quit is posted then.
  if (found == loadedForms.end()) return;
  // Must come before erase, which frees the record that holds the pointer.
  WithdrawDefinition((*found)->definition);
  loadedForms.erase(found);
  if (loadedForms.empty() && loopStarted) PostQuitMessage(0);
}

bool AnyLoadedForm() {
  return std::any_of(loadedForms.begin(), loadedForms.end(),
                     [](const auto& form) { return IsWindow(form->window); });
}

void MarkLoopStarted() { loopStarted = true; }

void ReleaseLoadedForms() {
  for (auto& form : loadedForms) WithdrawDefinition(form->definition);
  loadedForms.clear();
}

namespace {

const EventBinding* FindBinding(uint32_t formId, uint32_t controlId, int32_t eventIndex) {
  for (const auto& slot : eventForms) {
    const FormDefinition* form = slot.load();
    if (!form || form->formId != formId) continue;
    for (size_t i = 0; i < form->eventCount; ++i) {
      const EventBinding& binding = form->events[i];
      if (binding.controlId == controlId && binding.eventIndex == eventIndex) return &binding;
    }
  }
  return nullptr;
}

}  // namespace

EventInvoker FindEventHandler(uint32_t formId, uint32_t controlId, int32_t eventIndex) {
  const EventBinding* binding = FindBinding(formId, controlId, eventIndex);
  return binding ? binding->invoke : nullptr;
}

bool EventMayAnswer(uint32_t formId, uint32_t controlId, int32_t eventIndex) {
  const EventBinding* binding = FindBinding(formId, controlId, eventIndex);
  return binding && binding->invoke && binding->mayAnswer;
}
