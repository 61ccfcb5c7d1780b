#pragma once
// The handle maps behind the wrapper classes' FromHandle, Attach and Detach.

#include <map>
#include <mutex>
#include <utility>

namespace kinemo::afx {

// The objects that hold their handles, seen from every thread: an object may be made on one
// thread and used on another. Never destroyed, so static objects may outlive it safely.
template <class Handle, class Object> class PermanentHandleMap
{
  public:
    static Object* Find(Handle handle)
    {
        Shared& shared = Get();
        std::lock_guard guard(shared.lock);
        auto found = shared.objects.find(handle);
        return found == shared.objects.end() ? nullptr : found->second;
    }

    // Records that object holds handle. Unless replace, fails when another object holds it.
    static bool Add(Handle handle, Object* object, bool replace)
    {
        Shared& shared = Get();
        std::lock_guard guard(shared.lock);
        if (replace) {
            shared.objects[handle] = object;
            return true;
        }
        return shared.objects.emplace(handle, object).second;
    }

    // Forgets handle if object is the one that holds it.
    static void Remove(Handle handle, const Object* object)
    {
        Shared& shared = Get();
        std::lock_guard guard(shared.lock);
        auto found = shared.objects.find(handle);
        if (found != shared.objects.end() && found->second == object)
            shared.objects.erase(found);
    }

    // Forgets handle whichever object holds it, and returns that object.
    static Object* Take(Handle handle)
    {
        Shared& shared = Get();
        std::lock_guard guard(shared.lock);
        auto found = shared.objects.find(handle);
        if (found == shared.objects.end())
            return nullptr;
        Object* object = found->second;
        shared.objects.erase(found);
        return object;
    }

  private:
    struct Shared
    {
        std::mutex lock;
        std::map<Handle, Object*> objects;
    };

    static Shared& Get()
    {
        static auto* shared = new Shared;
        return *shared;
    }
};

// Objects made for handles that no object holds, one set per thread, deleted at idle time.
template <class Handle, class Object> class TemporaryHandleMap
{
  public:
    // The thread's object for handle, made by make() the first time it is asked for.
    template <class Make> static Object* Find(Handle handle, Make make)
    {
        if (!t_objects)
            t_objects = new std::map<Handle, Object*>;
        Object*& object = (*t_objects)[handle];
        if (!object)
            object = make();
        return object;
    }

    // Deletes the thread's objects; release(object) first lets go of the handle, which a
    // temporary object never owns. The map is taken away first, so that deleting may make more.
    template <class Release> static void DeleteAll(Release release)
    {
        std::map<Handle, Object*>* objects = std::exchange(t_objects, nullptr);
        if (!objects)
            return;
        for (auto& entry : *objects) {
            release(*entry.second);
            delete entry.second;
        }
        delete objects;
    }

  private:
    static inline thread_local std::map<Handle, Object*>* t_objects = nullptr;
};

} // namespace kinemo::afx
