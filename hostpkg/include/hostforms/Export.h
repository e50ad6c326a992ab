/*
 * Marks symbols as exported while HOSTFORMS_BUILD is defined, and as imported otherwise.
 */
#pragma once
#ifdef HOSTFORMS_BUILD
#define HOSTFORMS_API __declspec(dllexport)
#else
#define HOSTFORMS_API __declspec(dllimport)
#endif
