#include <gtest/gtest.h>

#include "engine/CorvaneProcessor.h"

using namespace corvane;

TEST (Parameters, TableCountAndOrder)
{
    CorvaneProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 87);
    EXPECT_EQ (params[0]->getName (100), "Input");
}
