#include "platform/Component.h"

#include <gtest/gtest.h>

using sarnith::platform::TComponent;

namespace {
struct Probe : TComponent {
    Probe(TComponent *owner, int &alive) : TComponent(owner), FAlive(alive) { ++FAlive; }
    ~Probe() override { --FAlive; }
    int &FAlive;
};
} // namespace

TEST(Component, OwnerFreesWhatItOwnsAndForgetsWhatWasFreedEarly)
{
    int alive = 0;
    {
        TComponent owner;
        auto *a = TComponent::Create<Probe>(&owner, alive);
        auto *b = TComponent::Create<Probe>(a, alive);
        TComponent::Create<Probe>(&owner, alive);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(b->Owner(), a);
        TComponent::Free(a); // takes b with it
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(owner.Components().size(), 1u);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Component, LoadingStateEndsWithLoaded)
{
    struct Loader : TComponent {
        int loaded = 0;
        void Loaded() override { ++loaded; }
    } c;
    c.SetName("Encryptor");
    EXPECT_FALSE(c.Loading());
    c.BeginLoading();
    EXPECT_TRUE(c.Loading());
    c.EndLoading();
    EXPECT_FALSE(c.Loading());
    EXPECT_EQ(c.loaded, 1);
    EXPECT_EQ(c.Name(), "Encryptor");
}
