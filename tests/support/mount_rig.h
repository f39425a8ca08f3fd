#pragma once
// A driver object wired to the test fixtures: scripted controller, virtual
// clock, in-memory settings, counting mutex and facade. The driver owns the
// services; the rig keeps plain pointers to them while the driver lives, and
// the journal and settings data beyond it.

#include <memory>

#include "counting_mutex.h"
#include "driver/X2Mount.h"
#include "fake_facade.h"
#include "host_string.h"
#include "memory_settings.h"
#include "scripted_controller.h"
#include "test_access.h"
#include "virtual_clock.h"

struct MountRig {
    VirtualClock clock;
    ScriptedController* wire = nullptr;
    FakeFacade* facade = nullptr;
    MemorySettings* settings = nullptr;
    CountingMutex* mutex = nullptr;
    std::shared_ptr<WireJournal> journal;
    std::shared_ptr<SettingsData> settingsData = std::make_shared<SettingsData>();
    std::unique_ptr<X2Mount> mount;

    // Builds the driver; settings stored in settingsData beforehand are read
    // at construction.
    void build(bool withSettings = true, bool withMutex = true)
    {
        wire = new ScriptedController(clock);
        journal = wire->journal();
        facade = new FakeFacade;
        settings = withSettings ? new MemorySettings(settingsData) : nullptr;
        mutex = withMutex ? new CountingMutex : nullptr;
        wire->requiredLock = mutex;
        mount = std::make_unique<X2Mount>("OnStep", 0, wire, facade, nullptr, settings, nullptr,
                                          mutex, nullptr);
        mount->controller().setClock(&clock);
    }

    // Links with a controller that answers the status query; the journal is
    // cleared afterwards so tests see only their own exchange.
    int link(const std::string& status = "nNpHEo020#")
    {
        wire->on(":GU#", status);
        const int result = mount->establishLink();
        wire->clearJournal();
        return result;
    }

    OnStep& onStep() { return mount->controller(); }

    void storeInt(const char* key, int value)
    {
        settingsData->ints[SettingsData::path("OnStepMount", key)] = value;
    }
};
