// Raw data connections for tests on loopback: connect from a chosen 127.x.y.z address, open a
// passive connection through a control client, send a whole buffer, read until close or quiet,
// and whole uploads and downloads over a new passive connection.
#pragma once

#include <string>

#include "support/FtpClient.h"

namespace testsupport {

// Connects to 127.0.0.1:port from the given local address; -1 on failure. rcvBuf > 0 shrinks
// the receive buffer first (a client that reads little or nothing fills it at once).
int connectFrom(const char* local, int port, int rcvBuf = 0);

// The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply, or -1.
int pasvPort(const std::string& reply);

// PASV and connect: a data socket owned by the caller, or -1 (no 227, or no connection).
int openPassive(FtpClient& c, int rcvBuf = 0, const char* from = "127.0.0.1");

// False when the peer stopped taking bytes before all were sent.
bool sendAll(int fd, const std::string& bytes);

// Everything until the peer closes, or until nothing came for quietMs.
std::string readAll(int fd, int quietMs = 5000);

// Exactly n bytes (fewer only on close or after 5 s without data).
std::string readN(int fd, size_t n);

// True when nothing arrives within ms.
bool quietFor(int fd, int ms);

// Uploads bytes with "VERB name" over a new passive connection; the end reply.
std::string upload(FtpClient& c, const std::string& name, const std::string& bytes,
                   const std::string& verb = "STOR");

// Runs `command` (e.g. "RETR name") over a new passive connection: the bytes, and the end reply
// in *reply.
std::string download(FtpClient& c, const std::string& command, std::string* reply);

}  // namespace testsupport
