#include "app/install_plan.h"

InstallPlan ComputeInstallPlan(int64_t freeMegabytesOnD, const Text& productListText,
                               int32_t productIndex) {
  InstallPlan plan;
  plan.drivePrefix = freeMegabytesOnD >= kFreeSpaceThresholdMB ? "D:\\" : "C:\\";
  plan.productNames = TextArray(SplitText(productListText, "|"));
  plan.productName = plan.productNames.At(productIndex);
  plan.installFolder = plan.drivePrefix + kBrandFolder + plan.productName;
  plan.exePath = ExePathFor(plan.installFolder, plan.productName);
  return plan;
}

Text ExePathFor(const Text& installFolder, const Text& productName) {
  return installFolder + "\\" + productName + ".exe";
}
