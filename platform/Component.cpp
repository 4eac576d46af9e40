#include "platform/Component.h"

#include <algorithm>

namespace sarnith::platform {

TComponent::TComponent(TComponent *owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Children are freed last-created first; each one unhooks itself.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::EndLoading()
{
    FLoading = false;
    Loaded();
}

void TComponent::InsertComponent(TComponent *child)
{
    child->FOwner = this;
    FComponents.push_back(child);
}

void TComponent::RemoveComponent(TComponent *child)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), child);
    if (it != FComponents.end())
        FComponents.erase(it);
    child->FOwner = nullptr;
}

} // namespace sarnith::platform
