#include "remote/PageCache.h"

#include "platform/Cp932.h"

namespace remote {

QByteArray PageCache::Page(const modWebPages::RemotePageState& state) {
    if (m_Page.isEmpty() || !(state == m_State)) m_Page = platform::ToCp932(modWebPages::RemotePage(state));
    // Kept even when equal: the next state's lists are then most likely these
    // very lists, and compare without looking at a line.
    m_State = state;
    return m_Page;
}

}  // namespace remote
