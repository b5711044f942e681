// The swept pair tests the pair table calls, and the root finders they share.
//
// Every test works in the local frame of its first (frame) primitive, which
// stands still, while the second primitive moves from its previous-frame copy
// (null: it did not move) to its current copy, position and radius changing
// linearly with the step parameter t in [0, 1]. A test records the first t at
// which the two touch, unless the record already holds a hit at that moment
// or earlier: flags |= 0x71, time = t, and the contact points and normals in
// the frame primitive's coordinates, the frame primitive's on the sensor side
// and the moving primitive's on the attack side (the driver exchanges them
// when the frame primitive was the attacker).
#pragma once
#include "VK/vkcoli.h"
#include "VK/vkmath.h"

class VKPrim;
struct VKBox;

// --- root finders (1 found, 0 not found)

// Where |b + t*a| <= rb + t*ra for t in [0, 1]: b is the relative position
// at t = 0 and a its change over the step, rb the summed radius at t = 0 and
// ra its change. [tmin, tmax] is the stretch of the step in contact.
int HF_FindRoots(const VKVect &a, const VKVect &b, float ra, float rb, float &tmin, float &tmax);
// A point from p moving by d against a sphere at c whose radius starts at r
// and changes by dr; outCentre = c, outOffset = the point's offset from the
// centre at the moment of contact.
int HF_PointSpheres(const VKVect &c, const VKVect &p, const VKVect &d, float r, float dr, float &tmin, float &tmax,
                    VKVect &outCentre, VKVect &outOffset);
// A sphere from centre c moving by d, radius r + t*dr, against the segment
// p1..p2 (flat ends): outPos the contact on the segment, outNorm from it to
// the centre at contact (not normalised), u its position along the segment.
int HF_SectionSpheres(const VKVect &p1, const VKVect &p2, const VKVect &c, const VKVect &d, float r, float dr,
                      float &tmin, float &tmax, VKVect &outPos, VKVect &outNorm, float &u);
// n = (p1 - p3) x (p3 - p2), normalised.
void HF_CalcTriNormal(VKVect &n, const VKVect &p1, const VKVect &p2, const VKVect &p3);
// The segment A..B against the triangle with unit normal n; records the hit
// itself (time and section_rate the parameter along the segment).
int HF_TriangleSection(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &A,
                       const VKVect &B, VKColiInfo *info);
// A sphere with centre c0 + t*d and radius r + t*dr against the triangle with
// unit normal n; records the hit itself.
int HF_TriangleSpheres(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &c0,
                       const VKVect &d, float r, float dr, VKColiInfo *info);

// --- tests of the simple kinds (frame primitive first)

void VKCP_PointXPoint(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_SphereXPointSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_SectionXPoint(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_SectionXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_TriangleXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_TriangleXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_BoxXBox(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_BoxXPointSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);

// --- tests of the mesh kinds: the frame primitive is a VKPrimFaces or a
// VKPrimRegions; a point is tested as the segment it covers during the step.
// A hit also gives the triangle's index and its material's collision type.

void VKCP_ModelfacesXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_ModelfacesXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_ModelregsXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
void VKCP_ModelregsXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);
