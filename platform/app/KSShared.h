#pragma once

#include "app/KSLog.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Held by a program that owns no services object of its own (a test, a benchmark, a tool) for
// as long as it runs: while one is held, a shared accessor makes its instance on first use.
class KSSharedScope {
public:
    KSSharedScope() { s_open.fetch_add(1); }
    ~KSSharedScope() { s_open.fetch_sub(1); }
    KSSharedScope(const KSSharedScope&) = delete;
    KSSharedScope& operator=(const KSSharedScope&) = delete;
    static bool isOpen() { return s_open.load() > 0; }

private:
    static inline std::atomic<int> s_open { 0 };
};

// The instance behind a shared accessor ("the default engine", "the shared notifications"). The
// application's services object makes it and owns it (own), so it is stopped and destroyed in
// order when the application quits. Asked for when nobody owns one, the accessor makes one that
// lives as long as the process; that is for programs holding a KSSharedScope only: in the
// application it means a call before the services were made or after they let go.
template <class T> class KSShared {
public:
    template <class Make> T* get(Make make)
    {
        if (T* instance = m_instance.load(std::memory_order_acquire))
            return instance;
        std::lock_guard lock(m_mutex);
        if (!m_instance.load(std::memory_order_relaxed)) {
            Q_ASSERT_X(KSSharedScope::isOpen(), "KSShared::get",
                "no owner: made before the services or after they let go");
            if (!KSSharedScope::isOpen())
                qCCritical(lcKSApp)
                    << "a shared service was asked for while nobody owns it; a new one is made";
            if (!m_made)
                m_made = new std::vector<T*>;
            m_made->push_back(make());
            m_instance.store(m_made->back(), std::memory_order_release);
        }
        return m_instance.load(std::memory_order_relaxed);
    }

    // From now on the accessor hands out instance, which the caller owns.
    std::unique_ptr<T> own(std::unique_ptr<T> instance)
    {
        std::lock_guard lock(m_mutex);
        m_instance.store(instance.get(), std::memory_order_release);
        return instance;
    }

    // An owned instance going away: the accessor no longer hands it out.
    void release(T* instance)
    {
        std::lock_guard lock(m_mutex);
        if (m_instance.load(std::memory_order_relaxed) == instance)
            m_instance.store(nullptr, std::memory_order_release);
    }

private:
    std::atomic<T*> m_instance { nullptr };
    // Those made on first use stay here for the life of the process, also once an owned
    // instance replaces one (someone may still hold it); never freed, so that they stay
    // reachable after static destruction too.
    std::vector<T*>* m_made = nullptr;
    std::mutex m_mutex;
};
