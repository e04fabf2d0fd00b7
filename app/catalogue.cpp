// The catalogue's texts, apart from the plan's rules, so that the build's
// tools can read them without the installer's fatal-error handling.
#include "app/install_plan.h"

const char kProductListText[] =
    "BrivonaAlder|BrivonaBirch|BrivonaCedar|BrivonaDogwood|BrivonaElm|BrivonaFir|BrivonaGum|"
    "BrivonaHazel|BrivonaIronwood|BrivonaJuniper|BrivonaKapok|BrivonaLarch|BrivonaMaple|"
    "BrivonaNutmeg|BrivonaOak";
const char kBrandFolder[] = "Brivona软件\\";
