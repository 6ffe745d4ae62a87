#pragma once

#include <atomic>
#include <memory>
#include <utility>

// The one shape of every process-wide replaceable service (clock, sleeper, displays, ports,
// USB backend, factories, ...): a default the program uses, and an install that puts another
// object in force for as long as the returned ServiceInstall lives. A service is an object
// named like its accessor, so that callers read the same as with a function:
//     platform::sleeper().sleepMs(10);                      // the object in force
//     const auto install = platform::sleeper.install(&fake); // a test's own, for its scope
//
// Lifetime: the default lives until the process ends (made at first use when it is made
// lazily). An installed object is in force while its install lives and must outlive it.
// Installs nest: ending one brings back what was in force before it, so they end in reverse
// order (as scoped objects do). Reading and installing are safe from any thread; end an
// install only once no other thread still uses its object (stop those threads first).
namespace platform {

template <class T> class ServiceInstall;

template <class T> class Service
{
public:
    using DefaultFn = T *(*)();

    // fnDefault gives the default; without one the service is empty until something is
    // installed (current() is then null).
    constexpr explicit Service(DefaultFn fnDefault = nullptr) noexcept : m_fnDefault(fnDefault) {}
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // The object in force: the installed one, else the default.
    T *current() const
    {
        if (T *p = m_pInstalled.load(std::memory_order_acquire))
            return p;
        return m_fnDefault ? m_fnDefault() : nullptr;
    }
    // The same for a service that has a default.
    T &operator()() const { return *current(); }

    // Puts object (not owned; nullptr: the default) in force while the install lives.
    [[nodiscard]] ServiceInstall<T> install(T *object) { return ServiceInstall<T>(*this, object, nullptr); }
    // The same for an object the install owns.
    [[nodiscard]] ServiceInstall<T> install(std::unique_ptr<T> object)
    {
        T *p = object.get();
        return ServiceInstall<T>(*this, p, std::move(object));
    }
    // The same for an object made from args (a factory function, say).
    template <class U = T, class... Args> [[nodiscard]] ServiceInstall<T> emplace(Args &&...args)
    {
        return install(std::unique_ptr<T>(new U(std::forward<Args>(args)...)));
    }

private:
    friend class ServiceInstall<T>;

    DefaultFn m_fnDefault;
    std::atomic<T *> m_pInstalled{nullptr};
};

// What Service::install returns: the install ends, and what was in force before is back, when
// it is destroyed or reset.
template <class T> class [[nodiscard]] ServiceInstall
{
public:
    ServiceInstall() = default;
    ServiceInstall(ServiceInstall &&other) noexcept { *this = std::move(other); }
    ServiceInstall &operator=(ServiceInstall &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_pService = std::exchange(other.m_pService, nullptr);
            m_pPrevious = std::exchange(other.m_pPrevious, nullptr);
            m_pOwned = std::move(other.m_pOwned);
        }
        return *this;
    }
    ServiceInstall(const ServiceInstall &) = delete;
    ServiceInstall &operator=(const ServiceInstall &) = delete;
    ~ServiceInstall() { reset(); }

    // Ends the install now.
    void reset()
    {
        if (m_pService)
            m_pService->m_pInstalled.store(m_pPrevious, std::memory_order_release);
        m_pService = nullptr;
        m_pPrevious = nullptr;
        m_pOwned.reset();
    }

private:
    friend class Service<T>;

    ServiceInstall(Service<T> &service, T *object, std::unique_ptr<T> owned)
        : m_pService(&service), m_pPrevious(service.m_pInstalled.exchange(object, std::memory_order_acq_rel)),
          m_pOwned(std::move(owned))
    {
    }

    Service<T> *m_pService = nullptr;
    T *m_pPrevious = nullptr;
    std::unique_ptr<T> m_pOwned;
};

} // namespace platform
