#pragma once
// BBS_CFG_FORMBIND: aligned stand-ins for the fields of a packed record,
// bound to the items of a form.
//
// Record fields are packed (a word may sit at an odd offset), so a form
// item never points into the record: it edits a stand-in, and COMMIT puts
// every stand-in back into its field. LOAD takes the fields again (after a
// picker changed the record, say).

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/m_PString.h"

class TFormBinder {
public:
    template <std::size_t N>
    std::string* STR(PString<N>& Field) {
        std::string& v = Strings.emplace_back(Field.str());
        Links.push_back({[&v, &Field] { Field = v; }, [&v, &Field] { v = Field.str(); }});
        return &v;
    }
    // A text field of at most Max characters (length byte first) by its
    // address in the record.
    std::string* RAWSTR(void* Field, uint8_t Max) {
        auto* f = static_cast<uint8_t*>(Field);
        std::string& v = Strings.emplace_back();
        auto load = [&v, f, Max] { v.assign(reinterpret_cast<char*>(f + 1), f[0] < Max ? f[0] : Max); };
        load();
        Links.push_back({[&v, f, Max] {
                             const std::size_t n = v.size() < Max ? v.size() : Max;
                             std::memset(f, 0, Max + 1u);
                             f[0] = static_cast<uint8_t>(n);
                             std::memcpy(f + 1, v.data(), n);
                         },
                         load});
        return &v;
    }
    // A number field of any integer width, by its address in the record.
    template <typename T>
    T* NUM(void* Field) {
        static_assert(sizeof(T) <= 8);
        // Bits of one field share one stand-in, so none undoes another.
        for (auto& [at, v] : Bound)
            if (at == Field) return reinterpret_cast<T*>(v);
        auto& slot = Numbers.emplace_back();
        T* v = reinterpret_cast<T*>(&slot);
        Bound.emplace_back(Field, &slot);
        std::memcpy(v, Field, sizeof(T));
        Links.push_back({[v, Field] { std::memcpy(Field, v, sizeof(T)); },
                         [v, Field] { std::memcpy(v, Field, sizeof(T)); }});
        return v;
    }
    bool* BOOL(uint8_t& Field) {
        auto& slot = Numbers.emplace_back();
        bool* v = reinterpret_cast<bool*>(&slot);
        *v = Field != 0;
        Links.push_back({[v, &Field] { Field = *v ? 1 : 0; }, [v, &Field] { *v = Field != 0; }});
        return v;
    }
    void COMMIT() {
        for (auto& l : Links) l.first();
    }
    void LOAD() {
        for (auto& l : Links) l.second();
    }

private:
    std::deque<std::string> Strings;
    std::deque<uint64_t> Numbers;
    std::vector<std::pair<void*, uint64_t*>> Bound;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> Links;
};
