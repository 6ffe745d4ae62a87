/*
 * Checks the scoped replacement of a shared object. Calling the service gives the object in force,
 * install() puts another in its place and returns a guard, and the end of the guard brings back
 * the one before it. Thing carries a number to tell the objects apart and can count its own
 * destruction, which shows when an owned object dies. The last test swaps objects on one thread
 * while another reads.
 */
#include "platform/Service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

struct Thing
{
    // pDestroyed is borrowed and must outlive the Thing; with null nothing is counted.
    explicit Thing(int n, int *pDestroyed = nullptr) : m_nValue(n), m_pDestroyed(pDestroyed) {}
    ~Thing()
    {
        if (m_pDestroyed)
            ++*m_pDestroyed;
    }
    int m_nValue;
    int *m_pDestroyed;
};

Thing *defaultThing()
{
    // One static object gives the same address on each call, which the comparison with current()
    // relies on.
    static Thing sThing(0);
    return &sThing;
}

} // namespace

TEST(Service, InstallsNestAndEachEndBringsBackWhatWasBefore)
{
    platform::Service<Thing> service(&defaultThing);
    Thing a(1), b(2);
    EXPECT_EQ(service().m_nValue, 0);
    {
        auto installA = service.install(&a);
        EXPECT_EQ(service().m_nValue, 1);
        {
            // Guards end in reverse order: installNone first, then installB, so a is in force
            // again after this block.
            auto installB = service.install(&b);
            EXPECT_EQ(service().m_nValue, 2);
            // Installing nullptr puts the default in force for that scope.
            auto installNone = service.install(nullptr);
            EXPECT_EQ(service().m_nValue, 0);
        }
        EXPECT_EQ(service().m_nValue, 1);
        installA.reset();
        EXPECT_EQ(service().m_nValue, 0) << "reset ends the install early";
    }
    EXPECT_EQ(service.current(), defaultThing());
}

TEST(Service, WithoutDefaultItIsEmptyUntilSomethingIsInstalled)
{
    platform::Service<Thing> service;
    EXPECT_EQ(service.current(), nullptr);
    Thing a(1);
    {
        const auto install = service.install(&a);
        EXPECT_EQ(service.current(), &a);
    }
    EXPECT_EQ(service.current(), nullptr);
}

TEST(Service, AMovedInstallEndsOnceAndAnOwnedObjectDiesWithIt)
{
    platform::Service<Thing> service(&defaultThing);
    int nDestroyed = 0;
    platform::ServiceInstall<Thing> outer;
    {
        auto inner = service.install(std::make_unique<Thing>(7, &nDestroyed));
        outer = std::move(inner);
    }
    EXPECT_EQ(service().m_nValue, 7) << "the moved-from install ends nothing";
    EXPECT_EQ(nDestroyed, 0);
    outer.reset();
    EXPECT_EQ(service().m_nValue, 0);
    EXPECT_EQ(nDestroyed, 1);
    // A second reset finds nothing to end, so the count stays at 1.
    outer.reset();
    EXPECT_EQ(nDestroyed, 1);
}

TEST(Service, EmplaceOwnsAFactoryMadeFromALambda)
{
    using Factory = std::function<int()>;
    platform::Service<Factory> factory;
    {
        const auto install = factory.emplace([] { return 42; });
        EXPECT_EQ(factory()(), 42);
    }
    EXPECT_EQ(factory.current(), nullptr);
}

// Readers on other threads see either object, never anything else (the sanitizer build
// watches the accesses).
TEST(Service, ReadersOnOtherThreadsSeeTheDefaultOrTheInstalledObject)
{
    platform::Service<Thing> service(&defaultThing);
    // Declared outside the loop because the reader may still use it just after an install has
    // ended.
    Thing a(1);
    std::atomic<bool> bDone{false};
    std::atomic<int> nOdd{0};
    std::thread reader([&] {
        while (!bDone.load()) {
            const int n = service().m_nValue;
            if (n != 0 && n != 1)
                ++nOdd;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const auto install = service.install(&a);
    }
    // Has to come before join(), or the reader would loop forever.
    bDone = true;
    reader.join();
    EXPECT_EQ(nOdd.load(), 0);
}
