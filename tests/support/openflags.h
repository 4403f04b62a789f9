// The open project's workflow flags, as the tests of the program's windows read them.
#pragma once

#include "shell/networkopener.h"

// A copy of them; all clear while no project is open.
inline CProcess OpenFlags()
{
    const CNetworkProject* net = CurrentNetwork();
    return net ? net->State().Workflow().flags : CProcess();
}
