#include "Component.h"

#include <algorithm>

#include "Exceptions.h"
#include "ShortString.h"
#include "SysUtils.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Last first; each destructor takes its component out of the list.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;
    // A destructor that failed to unlink (it cannot, but be safe) must not
    // make this loop delete the same object twice.
    if (!components_.empty() && components_.back() == last) components_.pop_back();
  }
}

void TComponent::SetName(const std::string& name) { name_ = CutToChars(name, 63); }

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError();
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (CompareText(c->name_, name) == 0) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) { components_.push_back(c); }

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.rbegin(), components_.rend(), c);
  if (it != components_.rend()) components_.erase(std::next(it).base());
}
