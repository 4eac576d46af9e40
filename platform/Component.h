#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sarnith::platform {

// A small stand-in for the form library's component base: a component may have
// an owner, which frees it together with everything else it owns. Components
// created without an owner are freed by whoever created them.
class TComponent {
public:
    explicit TComponent(TComponent *owner = nullptr);
    virtual ~TComponent();

    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    TComponent *Owner() const { return FOwner; }
    const std::vector<TComponent *> &Components() const { return FComponents; }

    const std::string &Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    // True while the component's stored properties are being read in, so that
    // setters can tell design-time loading from a change made at run time.
    bool Loading() const { return FLoading; }
    void BeginLoading() { FLoading = true; }
    void EndLoading();

    // Creates a component owned by `owner`; the owner frees it.
    template <class T, class... Args>
    static T *Create(TComponent *owner, Args &&...args)
    {
        return new T(owner, std::forward<Args>(args)...);
    }

    // Frees a component early; its owner forgets it.
    static void Free(TComponent *component) { delete component; }

protected:
    // Called once loading has finished.
    virtual void Loaded() {}

private:
    void InsertComponent(TComponent *child);
    void RemoveComponent(TComponent *child);

    TComponent *FOwner = nullptr;
    std::vector<TComponent *> FComponents;
    std::string FName;
    bool FLoading = false;
};

// The form library's plain notification event: a callback given the sender.
using TNotifyEvent = std::function<void(TComponent *Sender)>;

} // namespace sarnith::platform
