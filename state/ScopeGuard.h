#pragma once
// Sets a flag for the length of a scope and clears it however the scope
// ends, an exception included: the re-entry guards of the tick and the
// decoders, "a search is under way". Plain C++.

class ScopeGuard {
public:
    explicit ScopeGuard(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~ScopeGuard() { m_flag = false; }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;

private:
    bool &m_flag;
};
