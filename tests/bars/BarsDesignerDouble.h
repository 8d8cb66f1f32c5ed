#pragma once
// A form designer for the toolbar library's design-time tests: it records
// what the library asks of it, deletes what it is told to (or raises, for a
// name it was told to refuse) and hands out unique names. Installing one
// and marking a manager csDesigning puts that manager at design time.

#include "bars/Qbbar.h"

#include <string>
#include <vector>

class RecordingDesigner : public TqbBarDesigner {
public:
    RecordingDesigner() { qbBarDesigner = this; }
    ~RecordingDesigner() override {
        if (qbBarDesigner == this) {
            qbBarDesigner = nullptr;
        }
    }
    RecordingDesigner(const RecordingDesigner&) = delete;
    RecordingDesigner& operator=(const RecordingDesigner&) = delete;

    // "delete NAME", "select NAME" ("select -" for null), "edit NAME",
    // "unique BASE", in the order asked.
    std::vector<std::string> log;
    int modified = 0;
    TPersistent* selected = nullptr;
    // DeleteComponent raises instead of deleting a component of this name.
    std::string refuseDeleting;

    void DeleteComponent(TqbBarManager* manager, TComponent* component) override {
        (void)manager;
        log.push_back("delete " + NameOf(component));
        if (component != nullptr && NameOf(component) == refuseDeleting) {
            throw Exception("the designer refused");
        }
        if (selected == component) {
            selected = nullptr;
        }
        delete component;
    }
    void SelectComponent(TqbBarManager* manager, TPersistent* component) override {
        (void)manager;
        selected = component;
        log.push_back("select " + NameOf(component));
    }
    TPersistent* SelectedComponent(TqbBarManager* manager) override {
        (void)manager;
        return selected;
    }
    void ShowDefaultEventHandler(TqbBarItem* item) override {
        log.push_back("edit " + NameOf(item));
    }
    AnsiString UniqueName(TqbBarManager* manager, const AnsiString& baseName) override {
        log.push_back(std::string("unique ") + baseName.c_str());
        TComponent* owner = manager != nullptr ? manager->GetOwner() : nullptr;
        for (int n = 1;; ++n) {
            const AnsiString name = baseName + AnsiString(std::to_string(n).c_str());
            if (owner == nullptr || owner->FindComponent(name) == nullptr) {
                return name;
            }
        }
    }
    void Modified(TqbBarManager* manager) override {
        (void)manager;
        ++modified;
    }

    // The entries of the log that begin with `prefix`.
    std::vector<std::string> Entries(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& entry : log) {
            if (entry.rfind(prefix, 0) == 0) {
                found.push_back(entry);
            }
        }
        return found;
    }
    std::string Last() const { return log.empty() ? std::string() : log.back(); }

    static std::string NameOf(TPersistent* component) {
        auto* c = dynamic_cast<TComponent*>(component);
        if (component == nullptr) {
            return "-";
        }
        return c != nullptr ? std::string(c->GetName().c_str()) : std::string("?");
    }
};
