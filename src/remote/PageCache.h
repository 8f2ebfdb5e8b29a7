#pragma once
// The remote page as it goes out, in the Japanese ANSI code page, built and
// encoded once for each state it shows. Every connection that asks while the
// state stays the same gets the same bytes (implicitly shared, never copied
// for a connection), so many peers cost one page, as a web server sends one
// file to many clients from its page cache.
#include "remote/modWebPages.h"

#include <QByteArray>
#include <QObject>

namespace remote {

// A QObject only so that the window owning it can hold it as a child.
class PageCache : public QObject {
public:
    using QObject::QObject;

    // The page for `state`; built anew only when `state` differs from the
    // state of the page before. Lists that are unchanged copies of the last
    // ones compare at once.
    QByteArray Page(const modWebPages::RemotePageState& state);

private:
    modWebPages::RemotePageState m_State;
    QByteArray m_Page;  // empty until the first page
};

}  // namespace remote
