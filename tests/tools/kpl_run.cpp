// Runs a compiled KPL script without a session, for the script tests.
//   kpl_run load NAME [PARAMS...]  the script entry's loader: prints the
//                                  result and the error-log line
//   kpl_run run FILE [STATEMENTS]  runs FILE's code and prints the error
//                                  and every script variable (ids >= 1000)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "script/KPL_Execute.h"

namespace {

void PrintVar(TInterpEngine& E, VARDATAREC& V) {
    auto Print = [&](const TKplRef& R) {
        if (R.Type == vtString || R.Type == vtChar) {
            std::printf("\"%s\"", E.READSTR(R).c_str());
        } else if (R.Type == vtBool) {
            std::printf("%s", E.READBOOL(R) ? "true" : "false");
        } else if (KPLISNUMBER(R.Type)) {
            std::printf("%.17g", E.READNUM(R));
        } else {
            for (uint32_t i = 0; i < R.Size && R.Addr; ++i) std::printf("%02x", R.Addr[i]);
        }
    };
    std::printf("%u=", V.Id);
    uint16_t Count = V.IsArray ? V.Count : 1;
    for (uint16_t i = 0; i < Count; ++i) {
        if (i) std::printf(",");
        TKplRef R{&V, V.Data ? V.Data + i * V.ElemSize : nullptr, V.Type, V.ElemSize, nullptr};
        Print(R);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kpl_run load NAME [PARAMS] | run FILE [STATEMENTS]\n");
        return 2;
    }
    std::string Mode = argv[1];
    TInterpEngine E(nullptr);
    if (Mode == "load") {
        std::string Command = argv[2];
        for (int i = 3; i < argc; ++i) Command += std::string(" ") + argv[i];
        uint8_t Result = E.EXECUTE(Command);
        std::printf("result %u\n", Result);
        std::printf("path %s\n", E.ScriptPath.c_str());
        std::printf("params %s\n", E.Params.c_str());
        if (E.ErrorCode) std::printf("log %s\n", KPLERRORLINE(E, Command).c_str());
        return 0;
    }
    std::ifstream In(argv[2], std::ios::binary);
    E.Code.assign(std::istreambuf_iterator<char>(In), {});
    long Budget = argc > 3 ? std::stol(argv[3]) : 0;
    E.RUNLOADED(Budget, true);
    std::printf("error %u %s\n", E.ErrorCode, E.GETERRORMSG().c_str());
    for (auto& V : E.Vars)
        if (!V->IsProc && V->Id >= 1000) PrintVar(E, *V);
    return 0;
}
