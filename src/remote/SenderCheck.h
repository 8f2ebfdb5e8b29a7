#pragma once
// Who may drive the player through the remote page: a request is acted on only
// when it names this machine as its host, and a form post only when it comes
// from the page's own origin. A web page open anywhere (a cross-site form, or
// a name of its own rebound to this machine's address) can then make a
// browser send requests here, but none that act. Pure: the server passes the
// framed request and this machine's name.
#include "remote/RequestFraming.h"

#include <QByteArrayView>

namespace remote {

enum class Sender {
    Accepted,
    ForeignHost,    // a Host line that names another host, or several Host lines
    ForeignOrigin,  // a POST whose Origin is not the page's own
};

// `host` (a Host value) names this machine: an IP address literal (IPv4 in
// dotted decimal without leading zeros, IPv6 in brackets), "localhost" or `machineName`, the names
// without regard to case, each with or without ":" and a port number.
bool IsOwnHost(QByteArrayView host, QByteArrayView machineName);

// A request without a Host line is accepted as far as the host goes: browsers
// always send one, so only other clients (HTTP/1.0 ones, scripts, which may
// name any host they like) omit it. A POST with Origin lines is accepted only
// when each is "http://" followed by the request's Host value.
Sender CheckSender(const FramedRequest& request, QByteArrayView machineName);

}  // namespace remote
