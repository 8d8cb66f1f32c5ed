#pragma once
// Replaces one of the layer's services while the scope lives and puts the
// previous one back when it ends, also when a test fails half-way:
//
//     ServiceScope<SoundService, SetSoundService> sound(recorder);
//
// `Set` installs its argument and answers the service it replaced.

#include <memory>
#include <utility>

template <class Service, std::shared_ptr<Service> (*Set)(std::shared_ptr<Service>)>
class ServiceScope {
public:
    explicit ServiceScope(std::shared_ptr<Service> service) : previous_(Set(std::move(service))) {}
    ~ServiceScope() { Set(std::move(previous_)); }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

private:
    std::shared_ptr<Service> previous_;
};
