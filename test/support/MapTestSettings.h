#pragma once

#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "MapProviderSettings.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"

#include <memory>

/// The settings set-up shared by the map tests.
namespace MapTestSettings {

/// Once per test program: a private settings store, and the fake secret store in place of the platform's.
inline void initTestCase(std::unique_ptr<SettingsTestEnvironment>& env, FakeSecretStore& store)
{
    env.reset(new SettingsTestEnvironment);
    SettingsSecrets::setStore(&store);
}

inline void cleanupTestCase()
{
    SettingsSecrets::setStore(nullptr);
}

/// Before every test: a cleared settings store with fresh application and map-host settings on it.
inline void init(SettingsTestEnvironment& env, std::unique_ptr<AppSettings>& app,
                 std::unique_ptr<MapProviderSettings>& hosts)
{
    env.clearStore();
    app.reset(new AppSettings);
    hosts.reset(new MapProviderSettings);
}

} // namespace MapTestSettings
