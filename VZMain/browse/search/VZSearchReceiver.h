#pragma once

#include "engine/VZNetWork.h"

// A search page's hold on the engine's one search receiver. The engine answers whichever page
// claimed it last; a page that appears again takes it back, but drops the answers of a search it
// did not start (the later page's) until it starts one of its own.
class VZSearchReceiver {
public:
    explicit VZSearchReceiver(VZNetWorkDelegate* page)
        : m_page(page)
    {
    }
    // Before the page starts a search: the answers that follow are its own.
    void claim()
    {
        VZNetWork::VZ_Class_DefaultNetWork()->setDelegate(m_page);
        m_owns = true;
    }
    // When the page appears: another page may have taken the receiver meanwhile.
    void takeBack()
    {
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        if (engine->delegate() == m_page)
            return;
        engine->setDelegate(m_page);
        m_owns = false;
    }
    // Whether an answer that reaches the page belongs to its search.
    bool owns() const { return m_owns; }

private:
    VZNetWorkDelegate* m_page;
    bool m_owns = false;
};
