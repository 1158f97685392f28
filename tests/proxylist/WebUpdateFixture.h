#pragma once
// A web update thread's context over a loopback web server that serves the table and plain
// list fixtures, with an in-memory proxy list and recorded events and reports.

#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "proxylist/WebUpdateThread.h"

namespace orq::test {

class WebUpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings.chainTimeout = 5;
        server.page("/table.html", readFixture("table_th_header.html"));
        server.page("/list.txt", readFixture("plain_list.txt"));
    }
    WebUpdateThread::Context context() {
        return {list, &countries, events, page, mainWindow, connector};
    }

    LoopbackHttpServer server;
    Settings settings;
    WebPageConnector connector{settings};
    MemoryProxyList list;
    EventList events;
    RecordingUpdates page;
    RecordingUpdates mainWindow;
    CountryLookup countries = fixtureCountries();
};

}  // namespace orq::test
