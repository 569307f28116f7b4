// Placeholder until this service family is built.
#pragma once
